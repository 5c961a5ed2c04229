// A shown main window driven with the real pointer and keyboard through the
// display, and the marker time dialog answered by the test.
#pragma once

#include <functional>
#include <map>

#include <wx/eventfilter.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "AppTestSupport.h"
#include "EditRules.h"
#include "KeyboardShortcuts.h"
#include "MarkerTimeDialog.h"
#include "dxMarkerEditing.h"

namespace app_testing {

// Lets the display deliver what was sent to it.
inline void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

// Runs the event loop until `done` holds or about two seconds have passed.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

// Answers the marker time dialog: each text in turn is typed and OK tried;
// the reasons of the refused ones are kept.
class AnswerMarkerTime : public wxExpectModalBase<MarkerTimeDialog, AnswerMarkerTime> {
public:
    AnswerMarkerTime(std::vector<wxString> texts, std::vector<wxString>* refusals,
                     wxString* shownText = nullptr)
        : m_texts(std::move(texts)), m_refusals(refusals), m_shownText(shownText) {}

protected:
    int OnInvoked(MarkerTimeDialog* dialog) const override {
        if (m_shownText != nullptr) {
            *m_shownText = dialog->GetTimeField()->GetValue();
        }
        for (const wxString& text : m_texts) {
            dialog->GetTimeField()->SetValue(text);
            if (dialog->TransferDataFromWindow()) {
                return wxID_OK;
            }
            m_refusals->push_back(dialog->GetError());
        }
        return wxID_CANCEL;
    }

private:
    std::vector<wxString> m_texts;
    std::vector<wxString>* m_refusals;
    wxString* m_shownText;
};

// Counts the keys released in the application, so a test waits for each key
// it sends to arrive instead of guessing how long the display takes.
class DeliveredKeys : public wxEventFilter {
public:
    DeliveredKeys() { wxEvtHandler::AddFilter(this); }
    ~DeliveredKeys() override { wxEvtHandler::RemoveFilter(this); }
    DeliveredKeys(const DeliveredKeys&) = delete;
    DeliveredKeys& operator=(const DeliveredKeys&) = delete;

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_KEY_UP &&
            !IsModifier(static_cast<wxKeyEvent&>(event).GetKeyCode())) {
            ++m_released;
        }
        return Event_Skip;
    }
    int Released() const { return m_released; }

private:
    static bool IsModifier(int code) {
        return code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT ||
               code == WXK_RAW_CONTROL || code == WXK_WINDOWS_LEFT || code == WXK_WINDOWS_RIGHT;
    }
    int m_released = 0;
};

class Cuts : public FrameTest {
protected:
    // Whether the view holds the keyboard, waiting for the display a while.
    bool ViewHasFocus() {
        return WaitFor([&] { return wxWindow::FindFocus() == Panel(); });
    }

    // Gives the window the display's focus; false when the display will not.
    bool Focused() {
        m_frame->Raise();
        return ViewHasFocus();
    }

    wxPoint PanelPoint(int x, int y = 200) const { return Panel()->ClientToScreen(wxPoint(x, y)); }

    // A real press at panel column `from`, motion to `to`, release there.
    void RealDrag(int from, int to) {
        wxUIActionSimulator mouse;
        mouse.MouseMove(PanelPoint(from));
        Settle();
        mouse.MouseDown();
        wxYield();
        for (int x = from; from < to ? x < to : x > to; x += from < to ? 4 : -4) {
            mouse.MouseMove(PanelPoint(x));
        }
        mouse.MouseMove(PanelPoint(to));
        wxYield();
        mouse.MouseUp();
        WaitFor([&] { return Panel()->GetDragMode() == dxDragMode::None; });
    }

    // A real key press and release, waited for until the application has
    // handled it. A busy display has been seen to drop a key before it
    // reached the application at all; such a key is sent once more.
    void Key(int keycode, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator keyboard;
        const int before = m_keys.Released();
        const auto arrived = [&] { return m_keys.Released() > before; };
        keyboard.Char(keycode, modifiers);
        if (!WaitFor(arrived)) {
            m_frame->Raise();
            keyboard.Char(keycode, modifiers);
            ASSERT_TRUE(WaitFor(arrived)) << "the display never delivered key " << keycode;
        }
        // What the key's handler left for the event loop.
        for (int i = 0; i < 5; ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    }

    using Times = std::pair<uint32_t, uint32_t>;
    Times Markers() const { return {Panel()->GetStartMarker(), Panel()->GetEndMarker()}; }

    DeliveredKeys m_keys;
};

}  // namespace app_testing
