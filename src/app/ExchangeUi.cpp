#include "ExchangeUi.h"

#include <memory>
#include <vector>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/stopwatch.h>

#include "dxFilePath.h"

namespace {

// A progress dialog that appears only once the work has taken a moment, so
// small files open without a flash of it.
class DelayedProgress {
public:
    DelayedProgress(wxWindow* parent, const wxString& title) : m_parent(parent), m_title(title) {}

    // False once the user cancelled.
    bool Update(uint64_t done, uint64_t total) {
        if (total == 0) {
            return true;
        }
        const int permille = int(done * 1000 / total);
        if (!m_dialog) {
            if (m_clock.Time() < 300) {
                return true;
            }
            m_dialog.reset(new wxProgressDialog(
                m_title, m_title, 1000, m_parent,
                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME));
        }
        if (permille == m_shown) {
            return !m_dialog->WasCancelled();
        }
        m_shown = permille;
        return m_dialog->Update(permille);
    }

private:
    wxWindow* m_parent;
    wxString m_title;
    wxStopWatch m_clock;
    std::unique_ptr<wxProgressDialog> m_dialog;
    int m_shown = -1;
};

}  // namespace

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
    wxFile file(fd);
    uint8_t head[16];
    const ssize_t got = file.Read(head, sizeof head);
    return got > 0 && dxDetectExchangeFormat(head, size_t(got)) != dxExchangeFormat::Unknown;
}

bool ImportIntoShow(wxWindow* parent, const wxString& path, dxShowFile& show) {
    show.Clear();
    std::vector<uint8_t> bytes;
    if (!dxReadExchangeFile(path, bytes)) {
        return false;
    }
    DelayedProgress progress(parent, "Importing " + wxFileName(path).GetFullName());
    const dxImportResult result = dxImportShow(
        bytes.data(), bytes.size(), path, {},
        [&progress](uint64_t done, uint64_t total) { return progress.Update(done, total); });
    if (result.cancelled) {
        return false;
    }
    if (!result.ok) {
        wxLogError("%s", result.error);
        return false;
    }
    for (const wxString& warning : result.warnings) {
        wxLogWarning("%s", warning);
    }
    if (show.LoadShowFromMemory(result.show.data(), result.show.size(), path) != 0) {
        show.Clear();
        wxLogError("Cannot hold the show imported from '%s'.", path);
        return false;
    }
    return true;
}

bool ExportShowPart(wxWindow* parent, const dxShowFile& show, uint32_t start, uint32_t end,
                    const wxString& path, ExportChoice choice) {
    dxExportOptions options;
    options.format = choice.format;
    options.zstd = choice.zstd;
    options.start = start;
    options.end = end;
    DelayedProgress progress(parent, "Exporting " + wxFileName(path).GetFullName());
    const dxExportResult result = dxExportShow(
        show, options,
        [&progress](uint64_t done, uint64_t total) { return progress.Update(done, total); });
    if (result.cancelled) {
        return false;
    }
    if (!result.ok) {
        wxLogError("Cannot export to '%s': %s", path, result.error);
        return false;
    }
    // The file dialog asked before replacing a file.
    return dxWriteExchangeFile(path, result.bytes, dxReplaceMode::Replace);
}
