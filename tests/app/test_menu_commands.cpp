// The Edit menu's items and the command ids of every menu.
#include "RealEventTest.h"

using namespace app_testing;
using namespace testing_support;

// Reads the menu bar back from a real main window and compares it with what users should find
// there. The first test matches the Edit menu position by position against a table of ids and
// labels, then follows Undo from disabled to enabled as a show is opened and a marker command
// runs. The second collects item ids in a map, where a failed insert exposes a repeat.
TEST_F(Cuts, TheEditMenuOffersUndoTypedTimesSelectAllAndSnapping) {
    wxMenu* edit = m_frame->GetMenuBar()->GetMenu(1);
    const std::pair<int, const char*> items[] = {
        {wxID_UNDO, "&Undo\tCtrl+Z"},
        {wxID_REDO, "&Redo\tCtrl+Shift+Z"},
        {wxID_SEPARATOR, ""},
        {ID_SET_START_MARKER, "Set &Start Marker..."},
        {ID_SET_END_MARKER, "Set &End Marker..."},
        {wxID_SELECTALL, "Select &All"},
        {wxID_SEPARATOR, ""},
        {ID_SNAP_TO_FRAMES, "S&nap Markers to Frames"},
    };
    // Fatal on a mismatch, because the loop takes its positions from the table's size.
    ASSERT_EQ(edit->GetMenuItemCount(), std::size(items));
    for (size_t i = 0; i < std::size(items); ++i) {
        const wxMenuItem* item = edit->FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), items[i].first) << i;
        if (!item->IsSeparator()) {
            EXPECT_EQ(item->GetItemLabel(), items[i].second);
        }
    }
    EXPECT_TRUE(edit->FindItem(ID_SNAP_TO_FRAMES)->IsCheckable());
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));

    OpenLongShow();
    Panel()->SetMarkers(1000, 2000);  // not a user's change: nothing to undo
    EXPECT_FALSE(edit->IsEnabled(wxID_UNDO));
    SendMenu(m_frame, wxID_SELECTALL);
    EXPECT_EQ(Markers(), (Times{0, 6000}));
    EXPECT_TRUE(edit->IsEnabled(wxID_UNDO));
    EXPECT_EQ(edit->GetLabel(wxID_UNDO), "&Undo Select All\tCtrl+Z");
}

TEST_F(Cuts, EveryMenuCommandHasAnIdOfItsOwn) {
    // Two items on one id would run each other's command.
    std::map<int, wxString> seen;
    wxMenuBar* bar = m_frame->GetMenuBar();
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            // Separators share wxID_SEPARATOR, so a second one would count as a clash.
            if (item->IsSeparator()) {
                continue;
            }
            // On a repeat, emplace keeps the earlier entry, so the message can name both items.
            const auto [place, added] = seen.emplace(item->GetId(), item->GetItemLabelText());
            EXPECT_TRUE(added) << item->GetItemLabelText() << " shares its id with "
                               << place->second;
        }
    }
}
