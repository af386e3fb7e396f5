#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class QGraphicsItem;

// What the annotation tab hands on to its event handler: every edit of the selection that
// arrives from the panels, the menus and the scene. The tab forwards each call unchanged and
// does nothing itself while it has no handler. Interface thread only; the handler may run
// commands through the annotator history but must not delete the tab.
class AnnotatorTabEventSink
{
public:
    virtual ~AnnotatorTabEventSink() = default;

    // The scene's selected items, in the scene's order, after every selection change.
    virtual void on_selection_changed(const QList<QGraphicsItem *> &selection) = 0;
    // The shown panel changed (read its values); the bulk panel's ticked values likewise.
    virtual void on_property_changed() = 0;
    // One field of the shown panel changed to value.
    virtual void on_property_value_changed(const QString &key, const QVariant &value) = 0;
    // The group scale slider was let go at this factor.
    virtual void on_scale_slider_released(double factor) = 0;
    // A colour for the selection: the given one, or the user's choice when none.
    virtual void change_selected_color(const std::optional<QString> &predefined_color) = 0;
    // The text background ("background") or border ("border") colour.
    virtual void change_text_extra_color(const QString &name_base) = 0;
    virtual void group_selection() = 0;
    virtual void ungroup_selection() = 0;
    virtual void delete_selected_items() = 0;
    virtual void select_all_items() = 0;
    virtual void on_replace_logo_image() = 0;
};
