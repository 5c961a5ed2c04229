// The main window: its menus, title, zoom slider, status fields, the Open,
// Exit and About commands, and the window opened at start.
#include <sys/stat.h>

#include <new>
#include <stdexcept>

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "AppTestSupport.h"
#include "EditRules.h"
#include "KeyboardShortcuts.h"
#include "norvale.xpm"

using namespace app_testing;
using namespace testing_support;

namespace {

// Drives the main window with menu, mouse, key and idle events and checks what the user would read
// or see afterwards: title, status fields, zoom and markers. The FrameTest cases write their show
// files into the temporary directory first, then open them through the Open command and compare
// the frame's show with the one the panel displays. Status fields 1 to 3 are read after an idle
// event, while field 0 is read right after a menu highlight. The cases without the fixture check
// the exception texts, the icon, the build date and the start window, whose frames they create and
// destroy themselves. A loaded show adds " - " and its file name without the extension to the
// title below.
const wxString kBaseTitle = "Tavrin Pellix Editor by Norvale lighting";

}  // namespace

// What the user reads of each menu item: its label with its shortcut, and
// the help that the status bar shows while the item is highlighted.
TEST_F(FrameTest, HighlightedMenuItemsShowTheirHelpInTheStatusBar) {
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // An assertion, because the labels below are fetched by index and need all five menus to
    // exist.
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Edit");  // its items: test_menu_commands.cpp
    EXPECT_EQ(bar->GetMenuLabel(2), "&View");
    EXPECT_EQ(bar->GetMenuLabel(3), "&Play");
    EXPECT_EQ(bar->GetMenuLabel(4), "&Help");

    // The label is the raw item text, with the ampersand of the mnemonic and, after a tab, the
    // shortcut. A changed shortcut therefore fails the test just as a changed word does.
    struct Item {
        int id;
        const char* label;
        const char* help;
    };
    const Item items[] = {
        {wxID_OPEN, "&Open\tCtrl+O", "Open Showfile"},
        {ID_SAVE_BEGIN, "Save Begin", "Save beginning of the Showfile"},
        {ID_SAVE_SELECTION, "Save Selection", "Save selection of the Showfile"},
        {ID_SAVE_END, "Save End", "Save end of the Showfile"},
        {ID_SAVE_WITHOUT_SELECTION, "Save Without Selection...",
         "Save the Showfile without the selection"},
        {ID_EXPORT_SELECTION, "Export Selection...",
         "Export the selection as an OLA show or an FSEQ sequence"},
        {ID_RECORD_FROM_OLA, "Record from OLA...", "Record what olad receives into a new show"},
        {wxID_EXIT, "E&xit\tCtrl+Q", "Quit the application"},
        {ID_ZOOM_TO_FIT, "Zoom to Fit", "Show the whole show"},
        {ID_ZOOM_TO_SELECTION, "Zoom to Selection", "Show the part between the markers"},
        {ID_GO_TO_START_MARKER, "Go to Start Marker", "Scroll to the start marker"},
        {ID_GO_TO_END_MARKER, "Go to End Marker", "Scroll to the end marker"},
        {ID_ONLY_CHANNELS_IN_USE, "Only Channels in &Use\tCtrl+U",
         "Show only the channels that the show sets"},
        {ID_GO_TO_CHANNEL, "Go to &Channel...\tCtrl+G",
         "Scroll to a channel given by name or number"},
        {ID_PLAY, "&Play Selection\tSpace", "Play the selection to olad, or stop playing"},
        {ID_PLAY_LOOP, "&Loop Selection\tShift+Space",
         "Play the selection to olad again and again"},
        {ID_PLAY_STOP, "&Stop\tEsc", "Stop playing"},
        {ID_KEYBOARD_SHORTCUTS, "&Keyboard Shortcuts", "List the keys of the view"},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.label);
        // The search by id covers the whole menu bar, so the table does not pin which menu an item
        // sits in.
        const wxMenuItem* menuItem = bar->FindItem(item.id);
        ASSERT_NE(menuItem, nullptr);
        EXPECT_EQ(menuItem->GetItemLabel(), item.label);

        // A hand-made highlight event stands in for the pointer resting on the item. ProcessEvent
        // handles it before returning, so the status field can be read at once.
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, item.id);
        highlight.SetEventObject(m_frame);
        m_frame->GetEventHandler()->ProcessEvent(highlight);
        EXPECT_EQ(StatusText(0), item.help);
    }
    // The label cannot show whether an item carries a check mark, so this is asked separately. The
    // pointer is not null here: the loop above has already asserted that the id is found.
    EXPECT_TRUE(bar->FindItem(ID_ONLY_CHANNELS_IN_USE)->IsCheckable());
}

TEST_F(FrameTest, StartsWithNoShowTheBaseTitleAndTheZoomOfTheView) {
    EXPECT_EQ(m_frame->GetTitle(), kBaseTitle);
    EXPECT_EQ(Panel()->GetId(), ID_SHOW_PANEL);
    EXPECT_EQ(Panel()->GetShowFile(), nullptr);
    // The frame hands out a reference to a show file even when none is loaded, and that one has
    // length 0. The panel's null pointer is what tells "no show" apart.
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 0u);

    wxSlider* slider = m_frame->GetZoomSlider();
    EXPECT_EQ(slider->GetId(), ID_ZOOM_SLIDER);
    EXPECT_EQ(slider->GetMin(), 1);
    EXPECT_EQ(slider->GetMax(), 100);
    // The slider agrees with the view's zoom before it is first moved.
    EXPECT_EQ(dxZoomTimePerPixel(slider->GetValue()), Panel()->GetTimePerPixel());

    wxStatusBar* status = m_frame->GetStatusBar();
    EXPECT_EQ(status->GetId(), ID_STATUS_BAR);
    EXPECT_EQ(status->GetFieldsCount(), int(kStatusFieldCount));
    // The marker fields are brought up to date on idle, so they are read only after this.
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:00.0");
    EXPECT_EQ(StatusText(2), "End: 0h00:00.0");
    EXPECT_EQ(StatusText(3), "Total: 0h00:00.0");
    EXPECT_EQ(StatusText(0), "") << "field 0 belongs to the menu help";
}

// An exception that escapes a command becomes a sentence for the user,
// whatever was thrown.
TEST(UnexpectedException, EveryKindBecomesAMessage) {
    // CurrentExceptionMessage takes no argument and works on the exception being handled, so it
    // has to be called inside the catch block. If nothing is thrown, the returned text matches
    // none of the expected messages and the comparison fails.
    const auto messageOf = [](auto&& raise) {
        try {
            raise();
        } catch (...) {
            return CurrentExceptionMessage();
        }
        return wxString("nothing thrown");
    };
    EXPECT_EQ(messageOf([] { throw std::bad_alloc(); }),
              "Not enough memory to finish the command. The show stays open as it was.");
    EXPECT_EQ(messageOf([] { throw std::runtime_error("the disk went away"); }),
              "The command stopped: the disk went away. The show stays open as it was.");
    // An int has no what() to quote, so this case covers the wording without a reason.
    EXPECT_EQ(messageOf([] { throw 42; }),
              "The command stopped on an unexpected error. The show stays open as it was.");
}

TEST(Icon, IsA32By32ImageWithTransparentPixels) {
    wxImage image(norvale_xpm);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetHeight(), 32);
    // Transparency here comes from the image's mask, so the mask is asserted before single pixels
    // are asked about.
    ASSERT_TRUE(image.HasMask());
    // Coordinates count from 0 at the top left, so x 31, y 0 is the top right corner of the 32
    // pixel wide picture.
    EXPECT_TRUE(image.IsTransparent(31, 0));
    EXPECT_FALSE(image.IsTransparent(20, 27)) << "the pool of light is opaque";
}

TEST_F(FrameTest, EverySliderChangeSetsTheSquareOfItsPosition) {
    // Pairs of slider position and milliseconds per column, with both ends of the slider's range
    // included: 32 gives 32 * 32 = 1024, and the maximum 100 gives 10000.
    const std::pair<int, unsigned> cases[] = {
        {1, 1}, {2, 4}, {5, 25}, {10, 100}, {32, 1024}, {100, 10000},
    };
    for (auto [position, msPerPixel] : cases) {
        MoveZoomSlider(m_frame->GetZoomSlider(), position);
        EXPECT_EQ(Panel()->GetTimePerPixel(), msPerPixel) << "position " << position;
    }
}

TEST_F(FrameTest, AKeyPressOnTheSliderZooms) {
    wxSlider* slider = m_frame->GetZoomSlider();
    m_frame->Raise();
    slider->SetFocus();
    // Focus arrives through the event loop, so events are pumped for up to 50 rounds of 10 ms. A
    // display that never grants it leads to a skip below and not to a failure.
    for (int i = 0; i < 50 && wxWindow::FindFocus() != slider; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    if (wxWindow::FindFocus() != slider) {
        GTEST_SKIP() << "the display gave the slider no keyboard focus";
    }
    wxUIActionSimulator keyboard;
    keyboard.Char(WXK_RIGHT);
    // The simulated key also comes back as an event. The loop ends as soon as the slider has left
    // its default position, or after 50 rounds, when the assertion below reports the lost key.
    for (int i = 0; i < 50 && slider->GetValue() == kZoomDefaultPosition; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    ASSERT_NE(slider->GetValue(), kZoomDefaultPosition) << "the key press never reached the slider";
    // The expected zoom is computed from wherever the slider landed, so the test does not depend
    // on how far one key press moves it.
    EXPECT_EQ(Panel()->GetTimePerPixel(), unsigned(slider->GetValue() * slider->GetValue()));
}

TEST_F(FrameTest, OpenLoadsTheShowNamesItInTheTitleAndSelectsItAll) {
    ExampleShow().WriteTo(m_dir.File("first.show"));
    // The long show with its length set to 65300 ms, which is 1 minute and 5.3 seconds and so
    // reads 0h01:05.3 in the status fields below. The different extension shows that the title
    // drops more than just ".show".
    dxShowBuilder second = LongShow();
    second.ShowLength(65300).WriteTo(m_dir.File("second.s01"));

    const FileDialogSeen seen = RunFileCommand(m_frame, wxID_OPEN, m_dir.File("first.show"));
    EXPECT_EQ(seen.message, "Load ShowFile");
    EXPECT_EQ(seen.wildcard, OpenWildcard());
    // Masked with the two flags that matter, so that further style flags do not break the
    // comparison.
    EXPECT_EQ(seen.style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(m_frame->GetTitle(), kBaseTitle + " - first");
    EXPECT_EQ(Panel()->GetShowFile(), &m_frame->GetShowFile());
    // The end marker stands at the show's length of 100 ms and the start marker at 0, so the whole
    // show is selected.
    EXPECT_EQ(Panel()->GetEndMarker(), 100u);

    // A second show replaces the first, view and markers included.
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);
    // At 1 ms per column each millisecond has a column of its own, so the marker lands on exactly
    // 30. Moving it off 0 is what makes the reset checked after the second Open visible.
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 30));
    ASSERT_EQ(Panel()->GetStartMarker(), 30u);
    Open(m_dir.File("second.s01"));
    EXPECT_EQ(m_frame->GetTitle(), kBaseTitle + " - second");
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 65300u);
    EXPECT_EQ(Panel()->GetStartMarker(), 0u);
    EXPECT_EQ(Panel()->GetEndMarker(), 65300u);
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:00.0");
    EXPECT_EQ(StatusText(2), "End: 0h01:05.3");
    EXPECT_EQ(StatusText(3), "Total: 0h01:05.3");
}

TEST_F(FrameTest, CancellingOpenChangesNothing) {
    ExampleShow().WriteTo(m_dir.File("kept.show"));
    LongShow().WriteTo(m_dir.File("other.show"));
    Open(m_dir.File("kept.show"));
    MoveZoomSlider(m_frame->GetZoomSlider(), 1);
    // Moves the end marker away from 100, where opening a show puts it. Had the cancelled command
    // reloaded the show, the marker would be back at 100.
    DragMarker(Panel(), ColumnOf(Panel(), 100), ColumnOf(Panel(), 75));
    ASSERT_EQ(Panel()->GetEndMarker(), 75u);

    // The dialog is given a valid path but answers Cancel, so only the answer can keep the other
    // show from loading.
    RunFileCommand(m_frame, wxID_OPEN, m_dir.File("other.show"), wxID_CANCEL);
    EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 100u);
    EXPECT_EQ(m_frame->GetFileName(), m_dir.File("kept.show"));
    EXPECT_EQ(m_frame->GetTitle(), kBaseTitle + " - kept");
    EXPECT_EQ(Panel()->GetEndMarker(), 75u);
}

// A failed Open leaves the show on screen with its markers and view; the one
// message it logs (the main text of the dialog) gives the reason.
TEST_F(FrameTest, AFailedOpenKeepsTheShowOnScreenAndSaysWhy) {
    LongShow().WriteTo(m_dir.File("good.show"));
    WriteBytes(m_dir.File("short.show"), {1, 2, 3});
    const std::string text = "Cue list\nCue 1 house lights down\nCue 2 wash at 50%\n";
    WriteBytes(m_dir.File("notes.show"), std::vector<uint8_t>(text.begin(), text.end()));
    // A PNG's signature and the start of its header chunk.
    WriteBytes(m_dir.File("x.png"),
               {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,    0x0d, 'I', 'H', 'D',
                'R',  0,   0,   2,   0,    0,    0,    1,    0x80, 0x08, 0x06, 0,    0,   0});
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("folder.show")));
    // Opening a pipe for reading normally blocks until a writer appears, and there is none here. A
    // load that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(m_dir.File("pipe.show").utf8_str(), 0600), 0);
    Open(m_dir.File("good.show"));
    // The address is kept to check later that the frame still holds the same object.
    const dxShowFile* shown = &m_frame->GetShowFile();
    // Position 2 gives 4 ms per column, too wide for the 6000 ms show to fit the view, so the
    // Right key has room to scroll.
    MoveZoomSlider(m_frame->GetZoomSlider(), 2);
    DragMarker(Panel(), ColumnOf(Panel(), 0), ColumnOf(Panel(), 300));
    wxKeyEvent right(wxEVT_KEY_DOWN);
    right.m_keyCode = WXK_RIGHT;
    // Sent straight to the panel, so this works without the window having the keyboard focus.
    Panel()->ProcessWindowEvent(right);
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    Panel()->ProcessWindowEvent(down);
    const uint32_t timeOffset = Panel()->GetTimeOffset();
    // Scroll offsets and start marker must differ from their values after a fresh load. Otherwise
    // the checks in the loop would also pass for a view that had been reset.
    ASSERT_GT(timeOffset, 0u);
    ASSERT_EQ(Panel()->GetChannelOffset(), 1u);
    ASSERT_EQ(Panel()->GetStartMarker(), 300u);

    // What happened comes first, the reason on a line of its own after it.
    const auto refused = [this](const char* name) {
        return "'" + m_dir.File(name) + "' is not a show file.\n";
    };
    // Each reason is compared as the beginning of the rest of the message, so the entry for
    // notes.show can stop before the offset itself.
    const struct {
        const char* name;
        wxString whatHappened;
        const char* reason;
    } cases[] = {
        {"missing.show", "Cannot open the show file '" + m_dir.File("missing.show") + "'.\n",
         "No such file or directory."},
        {"short.show", refused("short.show"), "It holds 3 bytes, fewer than the 20-byte header."},
        {"notes.show", refused("notes.show"), "Its record area would begin at offset"},
        {"x.png", refused("x.png"),
         "Its record area ends (offset 169478669) before it begins (offset 218103808)."},
        {"folder.show", refused("folder.show"), "It is a folder, not a regular file."},
        {"pipe.show", refused("pipe.show"), "It is a pipe, not a regular file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, in place before Open runs, so that the count of one message
        // belongs to this file alone.
        FlushRecordingLog log;
        Open(m_dir.File(c.name));
        ASSERT_EQ(log.Entries().size(), 1u) << log.Text();
        EXPECT_EQ(log.Entries()[0].level, wxLOG_Error);
        EXPECT_TRUE(log.Entries()[0].text.StartsWith(c.whatHappened + c.reason)) << log.Text();
        EXPECT_TRUE(log.flushedWithMessages) << "the message waits for the next idle moment";

        EXPECT_EQ(m_frame->GetTitle(), kBaseTitle + " - good");
        EXPECT_EQ(m_frame->GetFileName(), m_dir.File("good.show"));
        // The same address does not prove that the object was left alone, since a load could have
        // overwritten it in place. The length on the next line covers that.
        EXPECT_EQ(&m_frame->GetShowFile(), shown);
        EXPECT_EQ(m_frame->GetShowFile().ShowLength(), 6000u);
        EXPECT_EQ(Panel()->GetShowFile(), shown);
        EXPECT_EQ(Panel()->GetStartMarker(), 300u);
        EXPECT_EQ(Panel()->GetEndMarker(), 6000u);
        EXPECT_EQ(Panel()->GetTimePerPixel(), 4u);
        EXPECT_EQ(Panel()->GetTimeOffset(), timeOffset);
        EXPECT_EQ(Panel()->GetChannelOffset(), 1u);
    }
}

TEST_F(FrameTest, StatusFieldsFollowTheMarkersInEitherOrder) {
    LongShow().WriteTo(m_dir.File("long.show"));
    Open(m_dir.File("long.show"));

    DragMarker(Panel(), ColumnOf(Panel(), 6000), ColumnOf(Panel(), 1500));
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:00.0");
    EXPECT_EQ(StatusText(2), "End: 0h00:01.5");
    EXPECT_EQ(StatusText(3), "Total: 0h00:01.5");

    // The start marker dragged past the end one, before the view repaints.
    SendMouse(Panel(), wxEVT_LEFT_DOWN, ColumnOf(Panel(), 0), true);
    // No button release follows yet, so the drag is still in progress and the markers may stand
    // crossed, with the start at 4000 and the end at 1500.
    SendMouse(Panel(), wxEVT_MOTION, ColumnOf(Panel(), 4000), true);
    ASSERT_EQ(Panel()->GetStartMarker(), 4000u);
    ASSERT_EQ(Panel()->GetEndMarker(), 1500u);
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:04.0");
    EXPECT_EQ(StatusText(2), "End: 0h00:01.5");
    // The total is the distance between the markers whichever comes first: 4000 - 1500 = 2500 ms.
    // Taking the unsigned start from the end would wrap around here.
    EXPECT_EQ(StatusText(3), "Total: 0h00:02.5");
    // The release puts them in order.
    SendMouse(Panel(), wxEVT_LEFT_UP, ColumnOf(Panel(), 4000), false);
    SendIdle();
    EXPECT_EQ(StatusText(1), "Start: 0h00:01.5");
    EXPECT_EQ(StatusText(2), "End: 0h00:04.0");

    // Both markers at one time.
    DragMarker(Panel(), ColumnOf(Panel(), 1500), ColumnOf(Panel(), 4000));
    SendIdle();
    EXPECT_EQ(StatusText(3), "Total: 0h00:00.0");
}

TEST_F(FrameTest, ExitClosesTheWindowWithoutAsking) {
    // The weak reference turns null when the window is really deleted, which a plain pointer could
    // not show.
    wxWeakRef<TavrinEditFrame> frame(m_frame);
    SendMenu(m_frame, wxID_EXIT);
    // Closing only schedules the frame for deletion, so it still exists at this point and may be
    // passed to the check.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(m_frame));
    // Cleared before the idle round below deletes the frame, so that the fixture is not left with
    // a dangling pointer.
    m_frame = nullptr;
    wxTheApp->ProcessIdle();
    EXPECT_EQ(frame.get(), nullptr);
}

TEST_F(FrameTest, AboutShowsNameVersionWithBuildDateAndCopyright) {
    SendMenu(m_frame, wxID_ABOUT);
    ASSERT_EQ(m_frame->aboutBoxes.size(), 1u);
    const wxAboutDialogInfo& info = m_frame->aboutBoxes[0];
    EXPECT_EQ(info.GetName(), "Tavrin Edit");
    // The day must start with 1 to 9 and follow the month after a single space, so a padded build
    // date fails to match.
    wxRegEx version(
        "^1\\.0 \\((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? "
        "[0-9]{4}\\)$");
    EXPECT_TRUE(version.Matches(info.GetVersion())) << info.GetVersion();
    const wxString copyright = info.GetCopyrightToDisplay();
    EXPECT_TRUE(copyright.StartsWith(wxString::FromUTF8("\xC2\xA9 2026 "))) << copyright;
    EXPECT_TRUE(copyright.Contains("Norvale Lighting")) << copyright;
    EXPECT_TRUE(copyright.Contains("@")) << copyright;
    EXPECT_FALSE(info.HasDescription());
    EXPECT_FALSE(info.HasWebSite());
    EXPECT_FALSE(info.HasLicence());
}

TEST(About, BuildDateLosesThePaddingOfOneDigitDays) {
    // The compiler's __DATE__ fills a one-digit day with a second space. That space has to go,
    // while dates with two-digit days must come through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Mar  1 2009", "Mar 1 2009"},
        {"Mar 10 2009", "Mar 10 2009"},
        {"Dec 31 2026", "Dec 31 2026"},
    };
    for (auto [date, expected] : cases) {
        EXPECT_EQ(NormaliseBuildDate(date), expected);
    }
}

TEST(StartWindow, OpensTheShowGivenAtStart) {
    TempDir dir;
    ExampleShow().WriteTo(dir.File("opening.show"));
    TavrinEditFrame* frame = TavrinEditApp::OpenMainWindow(dir.File("opening.show"));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), kBaseTitle + " - opening");
    EXPECT_EQ(frame->GetShowPanel()->GetEndMarker(), 100u);
    // A top-level window is not deleted inside Destroy() but in a later idle round. The
    // ProcessIdle call at the end of the test clears away all the frames opened here.
    frame->Destroy();

    // Starts after the first window, so an error found in it comes from the absent file.
    LogCapture log;
    frame = TavrinEditApp::OpenMainWindow(dir.File("absent.show"));
    EXPECT_TRUE(log.HasError());
    // A failed load at start still leaves the user with a window, in the same state as one without
    // a show.
    EXPECT_EQ(frame->GetTitle(), kBaseTitle);
    frame->Destroy();

    frame = TavrinEditApp::OpenMainWindow("");
    EXPECT_EQ(frame->GetShowPanel()->GetShowFile(), nullptr);
    EXPECT_EQ(frame->GetTitle(), kBaseTitle);
    frame->Destroy();
    wxTheApp->ProcessIdle();
}

TEST(Icon, TheInstalledPictureIsTheProgramsOwn) {
    // wxImage starts out with only its BMP handler, so the PNG below could not be read without
    // this call.
    wxInitAllImageHandlers();
    // TAVRIN_RESOURCES has to be defined as a string literal, because it is joined to the file
    // name at compile time.
    const wxImage installed(TAVRIN_RESOURCES "/tavrin-edit.png", wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(installed.IsOk());
    const wxImage own(norvale_xpm);
    // The loops below use the size of the built-in picture for both images, so a different size
    // has to stop the test here.
    ASSERT_EQ(installed.GetSize(), own.GetSize());
    for (int y = 0; y < own.GetHeight(); ++y) {
        for (int x = 0; x < own.GetWidth(); ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Assertions end the test at the first pixel that differs, and the trace gives its
            // position. With expectations, a wholly different picture could report failures for
            // each of its 1024 pixels.
            ASSERT_EQ(installed.IsTransparent(x, y), own.IsTransparent(x, y));
            // The colour stored under a transparent pixel is never seen and may differ between the
            // two formats, so only opaque pixels are compared by colour.
            if (!own.IsTransparent(x, y)) {
                ASSERT_EQ(installed.GetRed(x, y), own.GetRed(x, y));
                ASSERT_EQ(installed.GetGreen(x, y), own.GetGreen(x, y));
                ASSERT_EQ(installed.GetBlue(x, y), own.GetBlue(x, y));
            }
        }
    }
}
