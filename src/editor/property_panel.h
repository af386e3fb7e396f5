#pragma once

#include "foundation/json.h"
#include "project/property_changes.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class QObject;
class Record;

// A panel's changes are the fields whose shown value differs from a record (PropertyChanges);
// the remembered tool styles (ProbeStyle, ShapeStyle...) take the same form.
using StyleMap = Json;
using RecordList = std::vector<std::shared_ptr<Record>>;

// The panel interface. Property panels share no base beyond QWidget; each declares some of the
// signals
//   property_value_changed(const QString &key, const QVariant &value)  one edit of one field
//   property_changed()                                                  something changed
//   delete_requested()                                                  its delete button
// and offers some of the operations below. Every operation is optional: a caller asks
// offers() first and skips the call when the panel does not offer it. The defaults do nothing.
class PropertyPanel
{
public:
    enum class Operation {
        UpdateDisplay, // one record
        UpdateDisplayList, // the bulk panel: the selected records
        UpdateDisplayCount, // the multi panel: a count of objects
        UpdateDisplayForTool, // the active tool's defaults (a style map, or none)
        UpdateForTool, // the same for the shape, highlight and furniture panels
        GetChanges,
        GetBulkChanges,
        SetCompactMode,
        FocusFirstField,
        UpdateFontList,
        SetCurrentColor,
    };

    virtual ~PropertyPanel() = default;

    virtual bool offers(Operation operation) const = 0;

    // Shows the record's values with the fields' signals held back: showing emits no edit.
    virtual void update_display(const Record &) { }
    virtual void update_display_list(const RecordList &) { }
    virtual void update_display_count(int) { }
    // style is null when the caller passes none.
    virtual void update_display_for_tool(const StyleMap *) { }
    virtual void update_for_tool(const StyleMap *) { }
    // The probe and shape panels also accept no record and then return their whole tool style.
    virtual PropertyChanges get_changes(const Record *) { return PropertyChanges::object(); }
    virtual PropertyChanges get_bulk_changes() { return PropertyChanges::object(); }
    // Shorter button texts while the dock is narrow.
    virtual void set_compact_mode(bool) { }
    // The first usable field takes the keyboard focus with the tab focus reason.
    virtual void focus_first_field() { }
    // Refills the font choice, keeping the current font when it is in the list.
    virtual void update_font_list(const QStringList &) { }
    virtual void set_current_color(const QString &, bool /*update_style*/ = true, bool /*emit_change*/ = false) { }
    // Set while a step button is held; the tab's handler then skips its refresh.
    virtual bool updates_blocked() const { return false; }
};

// The panel interface of a widget, or null.
PropertyPanel *as_property_panel(QObject *object);
// Whether the object declares property_value_changed or property_changed: the key dispatcher
// treats every field below such a widget as a panel field.
bool is_property_panel(const QObject *object);
