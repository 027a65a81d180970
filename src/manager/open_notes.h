#pragma once

#include <QSet>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

class StickyNote;

// The open note windows by note id, in the order they were opened.
class OpenNotes {
public:
    bool contains(const QString &id) const { return ids.contains(id); }
    StickyNote *get(const QString &id) const
    {
        const auto it = find(id);
        return it == entries.end() ? nullptr : it->second;
    }
    void insert(const QString &id, StickyNote *note)
    {
        for (auto &entry : entries) {
            if (entry.first == id) {
                entry.second = note;
                return;
            }
        }
        entries.emplace_back(id, note);
        ids.insert(id);
    }
    void remove(const QString &id)
    {
        const auto it = find(id);
        if (it != entries.end())
            entries.erase(it);
        ids.remove(id);
    }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // A copy, for loops whose body opens or closes windows.
    std::vector<std::pair<QString, StickyNote *>> snapshot() const { return entries; }
    // The ids alone. A copy costs nothing until the windows change: the list keeps one from each redraw.
    QSet<QString> id_set() const { return ids; }

private:
    using Entries = std::vector<std::pair<QString, StickyNote *>>;
    Entries::const_iterator find(const QString &id) const
    {
        return std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == id; });
    }
    Entries entries;
    QSet<QString> ids;
};
