#pragma once

#include <QObject>

class ZonePropertiesPanel;

// Delete with no modifier in the zone's name field deletes the zone (the panel's
// delete_requested) instead of a character; every other key reaches the field.
class ZoneDeleteKeyFilter : public QObject
{
    Q_OBJECT

public:
    // The panel becomes the filter's parent.
    explicit ZoneDeleteKeyFilter(ZonePropertiesPanel *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZonePropertiesPanel *panel_;
};
