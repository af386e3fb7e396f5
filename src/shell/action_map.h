#pragma once

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>

#include <utility>

// The main window's actions by id, kept in creation order: the key rules and the key
// dispatcher walk them in that order. The actions are owned by the window.
class ActionMap
{
public:
    using Entry = std::pair<QString, QPointer<QAction>>;

    // Adds the action under the id, or replaces the one held under it in place.
    void insert(const QString &id, QAction *action)
    {
        for (Entry &entry : entries_) {
            if (entry.first == id) {
                entry.second = action;
                return;
            }
        }
        entries_.append({ id, action });
    }
    // The action held under the id; null when there is none or it was destroyed.
    QAction *value(const QString &id) const
    {
        for (const Entry &entry : entries_) {
            if (entry.first == id)
                return entry.second.data();
        }
        return nullptr;
    }
    bool contains(const QString &id) const { return value(id) != nullptr; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }

    QList<Entry>::const_iterator begin() const { return entries_.cbegin(); }
    QList<Entry>::const_iterator end() const { return entries_.cend(); }

private:
    QList<Entry> entries_;
};
