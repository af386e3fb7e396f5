#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The tab a history entry came from; the enumerators follow the fixed tab indices 0 and 1.
enum class TabType { PLAN, ANNOTATOR };

// "plan" or "annotator".
inline QString tab_type_value(TabType tab)
{
    return tab == TabType::PLAN ? QStringLiteral("plan") : QStringLiteral("annotator");
}

// Index of the tab in the main window's tab bar: 0 for the plan, 1 for the annotation tab.
constexpr int tab_type_index(TabType tab)
{
    return tab == TabType::PLAN ? 0 : 1;
}

constexpr std::optional<TabType> tab_type_from_index(int index)
{
    if (index == 0)
        return TabType::PLAN;
    if (index == 1)
        return TabType::ANNOTATOR;
    return std::nullopt;
}

inline std::optional<TabType> tab_type_from_value(QStringView value)
{
    if (value == u"plan")
        return TabType::PLAN;
    if (value == u"annotator")
        return TabType::ANNOTATOR;
    return std::nullopt;
}
