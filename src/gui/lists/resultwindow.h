#pragma once

namespace kolvane::gui {

class ResultList;

// Tags by which the main window tells the kinds of child windows apart: the result lists carry
// 100 (browse), 104 (collection), 154 (search) and 162 (duplicates), every other window 0.
enum WindowTag : int { TagOther = 0, TagBrowse = 100, TagCollection = 104, TagSearch = 154, TagDuplicates = 162 };

// A child window of the main window that shows archive rows in a result list.
class ResultWindow
{
public:
    virtual ~ResultWindow() = default;
    virtual int windowTag() const = 0;
    virtual ResultList *resultList() const = 0;
    // Re-reads the rows (the main window's refreshViews).
    virtual void refreshRows() = 0;
};

} // namespace kolvane::gui
