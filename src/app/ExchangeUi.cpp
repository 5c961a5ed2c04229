/*
 * Imports FSEQ and OLA files into a show and exports parts of a show to them, asking the user what
 * the formats leave open. An import scans the input for choices, lets the caller's chooser settle
 * them in a dxImportOptions, converts the input to the bytes of a show file and loads those into
 * the dxShowFile. One from FSEQ also fills an FseqPlacement, which AskFseqPlacement lets the user
 * change and ExportShowPart passes on to the exporter. Cancelling returns false without a message;
 * the error text of a conversion is logged first.
 */
#include "ExchangeUi.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>

#include "dxFilePath.h"
#include "dxInputFile.h"

namespace {

// A progress dialog that appears only once the work has taken `delayMs`, so
// small files open without a flash of it. It closes by itself at the end:
// the callers report the end only once the work is complete (an export's
// file on the disk), so there is no "Done" to wait on before that.
class DelayedProgress {
public:
    // The delay counts from here, since m_clock starts with the object; construct it right before
    // the work it measures.
    DelayedProgress(wxWindow* parent, const wxString& title, int delayMs)
        : m_parent(parent), m_title(title), m_delayMs(delayMs) {}

    // False once the user cancelled.
    bool Update(uint64_t done, uint64_t total) {
        // An unknown or empty total gives no fraction to show, and would divide by zero below.
        if (total == 0) {
            return true;
        }
        // Thousandths, to match the dialog's range of 1000: 1,500,000 of 6,000,000 bytes gives
        // 250. The product is 64-bit and overflows only for `done` above about 1.8e16.
        const int permille = int(done * 1000 / total);
        if (!m_dialog) {
            // The clock is looked at only during a call, so work that reports nothing for a while
            // shows nothing either. Until the dialog exists there is no Cancel button, hence true.
            if (m_clock.Time() < m_delayMs) {
                return true;
            }
            m_dialog.reset(new wxProgressDialog(m_title, m_title, 1000, m_parent,
                                                wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_CAN_ABORT |
                                                    wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME));
        }
        // Callers may report far more often than the bar can move. An unchanged value skips the
        // costly dialog update but still passes on an earlier cancel.
        if (permille == m_shown) {
            return !m_dialog->WasCancelled();
        }
        m_shown = permille;
        return m_dialog->Update(permille);
    }

private:
    wxWindow* m_parent;
    wxString m_title;
    int m_delayMs;
    wxStopWatch m_clock;
    // Null until the delay has passed; destroying this object closes the dialog.
    std::unique_ptr<wxProgressDialog> m_dialog;
    // Starts at -1, which no progress value equals, so the first update reaches the dialog even at
    // 0.
    int m_shown = -1;
};

}  // namespace

// The cases follow the order in which the export dialog lists its filters, so a change there needs
// one here. The flag is the zstd choice; any other index, including -1 for none, falls back to
// OLA.
ExportChoice ExportChoiceForFilter(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return {dxExchangeFormat::Fseq, true};
        case 2:
            return {dxExchangeFormat::Fseq, false};
        default:
            return {dxExchangeFormat::Ola, false};
    }
}

bool IsExchangeFile(const wxString& path) {
    // Only a regular file is looked into (a pipe would block); anything
    // else goes to the show loader, which says why it refuses it.
    wxString reason;
    const int fd = dxOpenRegularFileForReading(path, reason);
    if (fd < 0) {
        return false;
    }
    // Takes over the descriptor and closes it on return.
    wxFile file(fd);
    uint8_t head[16];
    const ssize_t got = file.Read(head, sizeof head);
    // An empty file gives 0 and a failed read a negative count; testing for both first keeps a
    // negative count from turning into a huge size_t.
    return got > 0 && dxDetectExchangeFormat(head, size_t(got)) != dxExchangeFormat::Unknown;
}

// Both outputs are reset before the input is even opened, so whatever `show` held is gone on every
// false return. `placement` is filled only once the show has loaded.
bool ImportIntoShow(wxWindow* parent, const wxString& path, dxShowFile& show,
                    FseqPlacement& placement, const ImportChooser& choose, int progressDelayMs) {
    placement = {};
    show.Clear();
    dxInputFile input;
    if (!input.Open(path)) {
        return false;
    }
    dxImportOptions options;
    if (choose) {
        DelayedProgress scan(parent, "Reading " + wxFileName(path).GetFullName(), progressDelayMs);
        const dxImportChoices choices = dxFindImportChoices(
            input, [&scan](uint64_t done, uint64_t total) { return scan.Update(done, total); });
        // The chooser runs only for a successful scan that found something to choose. Otherwise
        // the import goes ahead with the default options, and its own result decides.
        if (choices.ok && choices.Choice() && !choose(choices, options)) {
            return false;
        }
    }
    DelayedProgress progress(parent, "Importing " + wxFileName(path).GetFullName(),
                             progressDelayMs);
    const dxImportResult result = dxImportShow(
        input, path, options,
        [&progress](uint64_t done, uint64_t total) { return progress.Update(done, total); });
    // Tested before `ok`, so that a cancelled import ends without an error message.
    if (result.cancelled) {
        return false;
    }
    if (!result.ok) {
        // Passed through "%s" so that a percent sign in the text, say from a file name, is not
        // read as a format.
        wxLogError("%s", result.error);
        return false;
    }
    for (const wxString& warning : result.warnings) {
        wxLogWarning("%s", warning);
    }
    // Nonzero means the load failed; the show is then cleared so that no partly loaded one stays
    // behind.
    if (show.LoadShowFromMemory(result.show.data(), result.show.size(), path) != 0) {
        show.Clear();
        wxLogError("Cannot hold the show imported from '%s'.", path);
        return false;
    }
    if (result.format == dxExchangeFormat::Fseq) {
        placement.fromSequence = true;
        placement.firstChannel = result.firstChannel;
        placement.channels = result.sourceChannels;
        placement.media = result.media;
    }
    return true;
}

// `options` changes only after OK. Outside the FSEQ branch, universe u starts on list entry u + 1,
// so olaUniverses needs at least four numbers.
bool AskImportOptions(wxWindow* parent, const wxString& name, const dxImportChoices& choices,
                      dxImportOptions& options) {
    wxDialog dialog(parent, wxID_ANY, "Import " + name);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const auto label = [&](const wxString& text) {
        return new wxStaticText(&dialog, wxID_ANY, text);
    };
    // Spin controls take an int, and their upper limit must not fall below the lower limit of 1: 0
    // channels gives 1, and a count above INT_MAX gives INT_MAX.
    const int most = int(std::min<uint32_t>(std::max(choices.sequenceChannels, 1u), INT_MAX));
    const auto spin = [&](int min, int value) {
        return new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxSP_ARROW_KEYS, min, most, value);
    };
    if (choices.format == dxExchangeFormat::Fseq) {
        sizer->Add(label(wxString::Format("The sequence has %u channels; a show holds 2048.\n"
                                          "Which become the show's?",
                                          choices.sequenceChannels)),
                   0, wxALL, 10);
        // Opens the radio group that byMap joins, so one of the two is chosen. The fields of both
        // stay editable, but only those of the chosen button are read.
        auto* fromFirst = new wxRadioButton(&dialog, wxID_ANY, "2048 channels from channel",
                                            wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        wxSpinCtrl* first = spin(1, int(std::min<uint32_t>(options.firstChannel, INT_MAX)));
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(fromFirst, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        row->Add(first);
        sizer->Add(row, 0, wxLEFT | wxRIGHT, 10);
        auto* byMap =
            new wxRadioButton(&dialog, wxID_ANY, "Universes 1 to 4 from these channels (0: none):");
        sizer->Add(byMap, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        auto* grid = new wxFlexGridSizer(2, 5, 10);
        wxSpinCtrl* starts[dxShowFile::kUniverses];
        for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
            grid->Add(label(wxString::Format("Universe %u:", u + 1)), 0, wxALIGN_CENTER_VERTICAL);
            // Proposes back-to-back universes at 1, 513, 1025 and 1537, capped at the last
            // channel: with 1200 channels the fourth starts out at 1200.
            starts[u] = spin(0, int(std::min<uint64_t>(uint64_t(u) * 512 + 1, uint64_t(most))));
            grid->Add(starts[u]);
        }
        grid->Add(label("Channels per universe:"), 0, wxALIGN_CENTER_VERTICAL);
        auto* size = new wxChoice(&dialog, wxID_ANY);
        size->Append("512");
        size->Append("510");
        size->SetSelection(0);
        grid->Add(size);
        sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxTOP, 10);
        sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
        dialog.SetSizerAndFit(sizer);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        // The map gets one entry per universe, zeros included, because the position in it tells
        // the universe.
        if (byMap->GetValue()) {
            options.map.clear();
            for (wxSpinCtrl* start : starts) {
                options.map.push_back(uint32_t(start->GetValue()));
            }
            options.universeSize = size->GetSelection() == 1 ? 510 : 512;
        } else {
            options.firstChannel = uint32_t(first->GetValue());
        }
        return true;
    }
    sizer->Add(label(wxString::Format(
                   "The show has %zu universes; a show here holds four.\n"
                   "Which become universes 1 to 4, in this order? (\"(none)\" is skipped)",
                   choices.olaUniverses.size())),
               0, wxALL, 10);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    wxChoice* picks[dxShowFile::kUniverses];
    for (uint32_t u = 0; u < dxShowFile::kUniverses; ++u) {
        grid->Add(label(wxString::Format("Universe %u:", u + 1)), 0, wxALIGN_CENTER_VERTICAL);
        picks[u] = new wxChoice(&dialog, wxID_ANY);
        picks[u]->Append("(none)");
        for (const uint32_t number : choices.olaUniverses) {
            picks[u]->Append(wxString::Format("OLA universe %u", number));
        }
        // The tool's default: the first four numbers in ascending order.
        picks[u]->SetSelection(int(u) + 1);
        grid->Add(picks[u]);
    }
    sizer->Add(grid, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    // Universes left at "(none)" are skipped; one picked twice counts once.
    options.universes.clear();
    for (wxChoice* pick : picks) {
        const int index = pick->GetSelection();
        // Entry 0 is "(none)", so list entry i stands for olaUniverses[i - 1]. With universes 3,
        // 5, 7, 9 and 12, the picks 5, (none), 5, 12 have indexes 2, 0, 2, 5 and leave 5 and 12.
        if (index <= 0) {
            continue;
        }
        const uint32_t number = choices.olaUniverses[size_t(index) - 1];
        if (std::find(options.universes.begin(), options.universes.end(), number) ==
            options.universes.end()) {
            options.universes.push_back(number);
        }
    }
    // With nothing picked there is nothing to import, and the caller gets the same false as for
    // Cancel.
    return !options.universes.empty();
}

// Offers the placement kept from the import as the starting values and writes back only after OK;
// `media` and `fromSequence` are left alone.
bool AskFseqPlacement(wxWindow* parent, FseqPlacement& placement) {
    wxDialog dialog(parent, wxID_ANY, "FSEQ Channels");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY,
                                "The show was imported from an FSEQ sequence. Its channels go\n"
                                "back to the same place in a sequence of the same width:"),
               0, wxALL, 10);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    const auto spin = [&](const wxString& label, uint32_t value, int min) {
        grid->Add(new wxStaticText(&dialog, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* control =
            new wxSpinCtrl(&dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxSP_ARROW_KEYS, min, INT_MAX, int(std::min<uint32_t>(value, INT_MAX)));
        grid->Add(control, 1, wxEXPAND);
        return control;
    };
    wxSpinCtrl* first = spin("First channel:", placement.firstChannel, 1);
    wxSpinCtrl* channels = spin("Channels:", placement.channels, 1);
    sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    placement.firstChannel = uint32_t(first->GetValue());
    placement.channels = uint32_t(channels->GetValue());
    return true;
}

bool ExportShowPart(wxWindow* parent, const dxShowFile& show, uint32_t start, uint32_t end,
                    const wxString& path, ExportChoice choice, const FseqPlacement& placement,
                    int progressDelayMs) {
    dxExportOptions options;
    // The placement matters to FSEQ alone; for OLA these options keep their defaults.
    if (choice.format == dxExchangeFormat::Fseq) {
        options.firstChannel = placement.firstChannel;
        options.channels = placement.channels;
        options.media = placement.media;
    }
    options.format = choice.format;
    options.zstd = choice.zstd;
    options.start = start;
    options.end = end;
    DelayedProgress progress(parent, "Exporting " + wxFileName(path).GetFullName(),
                             progressDelayMs);
    // The progress covers the write too, so Cancel works until the file is
    // complete. The file dialog asked before replacing a file.
    const dxExportResult result = dxExportShowToFile(
        show, options, path, dxReplaceMode::Replace,
        [&progress](uint64_t done, uint64_t total) { return progress.Update(done, total); });
    // Warnings are shown whatever the outcome, before any error.
    for (const wxString& warning : result.warnings) {
        wxLogWarning("%s", warning);
    }
    // A cancel is the user's own doing and gets no message; the caller learns of it only through
    // the false.
    if (!result.ok && !result.cancelled && !result.error.empty()) {
        wxLogError("Cannot export to '%s': %s", path, result.error);
    }
    return result.ok;
}
