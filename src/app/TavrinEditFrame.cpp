#include "TavrinEditFrame.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include <wx/cmdline.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include "EditRules.h"
#include "ExchangeUi.h"
#include "dxFilePath.h"
#include "dxJoinShows.h"
#include "dxLivePlayer.h"
#include "dxMarkerEditing.h"
#include "dxShowPanel.h"
#include "dxViewNavigationMath.h"
#include "norvale.xpm"

const char* const kEditorTitle = "Tavrin Pellix Editor by Norvale lighting";
const char* const kEditorDisplayName = "Tavrin Edit";

namespace {

void DescribeEditorCommandLine(wxCmdLineParser& parser) {
    static const wxCmdLineEntryDesc entries[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "show this help and exit", wxCMD_LINE_VAL_NONE,
         wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "SHOW", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    parser.SetDesc(entries);
    parser.SetSwitchChars("-");
    parser.SetLogo("Tavrin Edit: an editor for recorded DMX512 lighting shows.");
}

// `parseResult` is what parser.Parse() returned.
EditorCommandLine InterpretEditorCommandLine(const wxCmdLineParser& parser, int parseResult) {
    EditorCommandLine result;
    if (parseResult == -1) {
        result.outcome = EditorCommandLine::Help;
    } else if (parseResult != 0) {
        result.outcome = EditorCommandLine::BadUsage;
    } else if (parser.GetParamCount() == 1) {
        result.showPath = parser.GetParam(0);
    }
    return result;
}

// Opens what a file manager drops on the window.
class ShowFileDropTarget : public wxFileDropTarget {
public:
    explicit ShowFileDropTarget(TavrinEditFrame* frame) : m_frame(frame) {}

    // The show opens once the drop has finished, so an error dialog about an
    // unreadable file is not shown from inside the toolkit's drop handling.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        if (files.empty()) {
            return false;
        }
        TavrinEditFrame* frame = m_frame;
        frame->CallAfter([frame, files]() { frame->OpenDroppedFiles(files); });
        return true;
    }

private:
    TavrinEditFrame* m_frame;
};

// The toolkit's status bar paints the whole window at once whenever a text
// changes (Update), so that a message shows before a long task. The window
// then paints in the middle of handling an input: a held key or a turned
// wheel, each changing the pointer readout, would get one paint of the view
// per input, and the zoom slider painted before its knob is placed again
// shows the old position until something else redraws it. Texts here wait
// for the toolkit's next paint, which comes once the inputs are handled.
class StatusBarPaintedWithTheWindow : public wxStatusBar {
public:
    StatusBarPaintedWithTheWindow(wxWindow* parent, wxWindowID id, long style, const wxString& name)
        : wxStatusBar(parent, id, style, name) {}

protected:
    void DoUpdateStatusText(int field) override {
        wxRect rect;
        if (GetFieldRect(field, rect)) {
            Refresh(true, &rect);
        }
    }
};

}  // namespace

wxString EditorTitle(const wxString& showPath, bool imported) {
    wxString title = kEditorTitle;
    if (!showPath.empty()) {
        title += " - " + wxFileName(showPath).GetName();
        if (imported) {
            title += " (imported)";
        }
    }
    return title;
}

wxString DroppedFilesStatus(const wxArrayString& files) {
    if (files.size() < 2) {
        return wxString();
    }
    return wxString::Format("%zu files dropped: opened %s only", files.size(),
                            wxFileName(files[0]).GetFullName());
}

MarkerStatusTexts MarkerStatus(uint32_t startMarker, uint32_t endMarker) {
    const uint32_t distance =
        startMarker <= endMarker ? endMarker - startMarker : startMarker - endMarker;
    // The exact milliseconds follow wherever the tenth hides some.
    return {"Start: " + dxExactShowTime(startMarker), "End: " + dxExactShowTime(endMarker),
            "Total: " + dxExactShowTime(distance)};
}

SaveTimes SaveTimesFor(SavePart part, uint32_t startMarker, uint32_t endMarker,
                       uint32_t showLength) {
    const uint32_t first = std::min(startMarker, endMarker);
    const uint32_t last = std::max(startMarker, endMarker);
    switch (part) {
        case SavePart::Begin:
            return {0, first};
        case SavePart::Selection:
        case SavePart::WithoutSelection:
            return {first, last};
        case SavePart::End:
            return {last, showLength};
    }
    return {0, 0};
}

bool WriteSavePart(const dxShowFile& show, const wxString& path, SavePart part,
                   const SaveTimes& times) {
    if (part == SavePart::WithoutSelection) {
        return dxSaveShowWithout(show, path, times.start, times.end);
    }
    return show.SaveShow(path, times.start, times.end);
}

wxString NormaliseBuildDate(const wxString& date) {
    wxString normalised;
    for (wxUniChar c : date) {
        if (c == ' ' && (normalised.empty() || normalised.Last() == ' ')) {
            continue;
        }
        normalised += c;
    }
    normalised.Trim();
    return normalised;
}

wxAboutDialogInfo EditorAboutInfo() {
    wxAboutDialogInfo info;
    info.SetName(kEditorDisplayName);
    info.SetVersion("1.0 (" + NormaliseBuildDate(__DATE__) + ")");
    info.SetCopyright("(C) 2026 Norvale Lighting <support@norvale-lighting.example>");
    return info;
}

EditorCommandLine ParseEditorCommandLine(const std::vector<wxString>& arguments) {
    // The parser wants a writable argv with the program name first.
    std::vector<std::wstring> storage{L"tavrin-edit"};
    for (const wxString& argument : arguments) {
        storage.push_back(argument.ToStdWstring());
    }
    std::vector<wxChar*> argv;
    for (std::wstring& text : storage) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    wxCmdLineParser parser(int(storage.size()), argv.data());
    DescribeEditorCommandLine(parser);
    // Parse(false) prints what was wrong; the usage text follows it.
    const EditorCommandLine result = InterpretEditorCommandLine(parser, parser.Parse(false));
    if (result.outcome != EditorCommandLine::Run) {
        parser.Usage();
    }
    return result;
}

TavrinEditFrame::TavrinEditFrame()
    // The toolkit's default frame size leaves room for a handful of rows.
    : wxFrame(nullptr, wxID_ANY, "Tavrin Showfile Editor", wxDefaultPosition,
              wxWindow::FromDIP(wxSize(1100, 760), nullptr), wxDEFAULT_FRAME_STYLE) {
    SetIcon(wxIcon(norvale_xpm));
    // The log's message boxes ("... Error") and the editor's own are captioned
    // with the display name; by default it is the executable's name.
    wxTheApp->SetAppDisplayName(kEditorDisplayName);

    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(wxID_OPEN, "&Open\tCtrl+O", "Open Showfile");
    fileMenu->Append(ID_SAVE_BEGIN, "Save Begin", "Save beginning of the Showfile");
    fileMenu->Append(ID_SAVE_SELECTION, "Save Selection", "Save selection of the Showfile");
    fileMenu->Append(ID_SAVE_END, "Save End", "Save end of the Showfile");
    fileMenu->Append(ID_SAVE_WITHOUT_SELECTION, "Save Without Selection...",
                     "Save the Showfile without the selection");
    fileMenu->Append(ID_EXPORT_SELECTION, "Export Selection...",
                     "Export the selection as an OLA show or an FSEQ sequence");
    fileMenu->Append(ID_RECORD_FROM_OLA, "Record from OLA...",
                     "Record what olad receives into a new show");
    fileMenu->Append(wxID_EXIT, "E&xit\tCtrl+Q", "Quit the application");

    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, "&About");

    wxMenu* viewMenu = new wxMenu;
    viewMenu->Append(ID_ZOOM_TO_FIT, "Zoom to Fit", "Show the whole show");
    viewMenu->Append(ID_ZOOM_TO_SELECTION, "Zoom to Selection",
                     "Show the part between the markers");
    viewMenu->Append(ID_GO_TO_START_MARKER, "Go to Start Marker", "Scroll to the start marker");
    viewMenu->Append(ID_GO_TO_END_MARKER, "Go to End Marker", "Scroll to the end marker");
    AppendChannelCommands(viewMenu);

    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(CreateEditMenu(), "&Edit");
    menuBar->Append(viewMenu, "&View");
    menuBar->Append(CreatePlayMenu(), "&Play");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    SetTitle();

    m_statusBar = CreateStatusBar(kStatusFieldCount, wxSTB_DEFAULT_STYLE, ID_STATUS_BAR);
    // The message field holds the longest texts.
    const int widths[kStatusFieldCount] = {-3, -2, -2, -2, -2};
    m_statusBar->SetStatusWidths(kStatusFieldCount, widths);

    wxBoxSizer* zoomRow = new wxBoxSizer(wxHORIZONTAL);
    zoomRow->Add(new wxStaticText(this, wxID_ANY, "Zoom"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
    m_zoomSlider =
        new wxSlider(this, ID_ZOOM_SLIDER, kZoomDefaultPosition, kZoomFirstPosition,
                     kZoomLastPosition, wxDefaultPosition, wxSize(100, -1), wxSL_HORIZONTAL);
    zoomRow->Add(m_zoomSlider, 0, wxALL, 0);
    m_zoomLabel = new wxStaticText(this, wxID_ANY, dxZoomLabel(kDefaultTimePerPixel),
                                   wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    zoomRow->Add(m_zoomLabel, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    FitZoomLabel();
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
        event.Skip();
        FitZoomLabel();
    });

    m_showPanel = new dxShowPanel(this, ID_SHOW_PANEL, wxDefaultPosition, wxDefaultSize);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(zoomRow, 0, wxALL, 0);
    column->Add(m_showPanel, 1, wxEXPAND | wxALL, 0);
    SetSizer(column, true);

    SetDropTarget(new ShowFileDropTarget(this));
    Bind(dxEVT_SHOW_ANALYSED, &TavrinEditFrame::OnShowAnalysed, this);
    SetUpEditing();
    SetUpLive();
}

TavrinEditFrame::~TavrinEditFrame() {
    // The player reads the show from its thread.
    StopPlaying();
    // The worker reads the record area: it stops before the show ends.
    ForgetAnalysis();
    // m_showFile ends before the toolkit destroys the panel: leave the panel
    // no pointer to it.
    m_showPanel->SetShowFile(nullptr);
}

wxStatusBar* TavrinEditFrame::OnCreateStatusBar(int number, long style, wxWindowID id,
                                                const wxString& name) {
    wxStatusBar* bar = new StatusBarPaintedWithTheWindow(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

void TavrinEditFrame::SetTitle() {
    SetTitle(EditorTitle(m_showLoaded ? m_fileName : wxString(), m_imported));
}

void TavrinEditFrame::LoadFile(wxString path) {
    // Loaded beside the show on screen, which stays with its markers, view
    // and background replay when the load fails or is cancelled.
    auto loaded = std::make_unique<dxShowFile>();
    bool cancelled = false;
    // OLA shows and FSEQ sequences are told by their content and converted.
    const bool imported = IsExchangeFile(path);
    bool ok = false;
    FseqPlacement placement;
    if (imported) {
        ok = ImportIntoShow(
            this, path, *loaded, placement,
            [this, &path](const dxImportChoices& choices, dxImportOptions& options) {
                return ChooseImportOptions(wxFileName(path).GetFullName(), choices, options);
            },
            m_exchangeProgressDelayMs);
    } else {
        // The dialog lets the window repaint the show on screen while the
        // new one is read. It hides itself once the last piece is in: without
        // wxPD_AUTO_HIDE the final Update() would wait in a modal "Done." box
        // for the user to close it before the show could appear.
        std::unique_ptr<wxProgressDialog> dialog;
        dxReadProgress progress;
        const wxULongLong fileSize = wxFileName::GetSize(path);
        if (fileSize != wxInvalidSize && fileSize.GetValue() >= kProgressDialogBytes) {
            dialog = std::make_unique<wxProgressDialog>(
                "Opening a show", "Reading " + wxFileName(path).GetFullName(), kLoadProgressRange,
                this,
                wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME |
                    wxPD_REMAINING_TIME);
            progress = [this, &dialog, &cancelled](size_t done, size_t total) {
                cancelled = !UpdateLoadProgress(*dialog, done, total);
                return !cancelled;
            };
        }
        ok = loaded->LoadShow(path, progress) == 0 && !cancelled;
    }
    if (ok) {
        // The worker and the player read the record area of the show about
        // to go.
        StopPlaying();
        ForgetAnalysis();
        m_fileName = path;
        m_imported = imported;
        m_fseqPlacement = placement;
        m_showLoaded = true;
        m_showFile.swap(loaded);
        m_showPanel->SetShowFile(m_showFile.get());
        // Counted again by the replay that follows.
        m_statusBar->SetStatusText("", kStatusChannelsInUse);
        SyncChannelCommands();
        loaded.reset();  // the show shown before, which the panel has let go
        SetTitle();
        ShowChanged();
        StartAnalysis();
    }
    if (cancelled) {
        m_statusBar->SetStatusText("Opening cancelled", kStatusMessage);
        m_showPanel->ForgetPointerReadout();
    }
    FocusView();
    // Show why a load failed (or was shortened) now rather than at the next
    // idle moment.
    wxLog::FlushActive();
}

bool TavrinEditFrame::UpdateLoadProgress(wxProgressDialog& dialog, size_t done, size_t total) {
    return dialog.Update(int(double(kLoadProgressRange) * double(done) / double(total)));
}

bool TavrinEditFrame::OpenDroppedFiles(const wxArrayString& files) {
    if (files.empty()) {
        return false;
    }
    LoadFile(files[0]);
    m_statusBar->SetStatusText(DroppedFilesStatus(files), kStatusMessage);
    m_showPanel->ForgetPointerReadout();
    return true;
}

void TavrinEditFrame::OnFileOpen(wxCommandEvent&) {
    wxFileDialog dialog(this, "Load ShowFile",
                        DialogFolder(m_showLoaded ? m_fileName : "", m_lastFolder), "",
                        OpenWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) {
        LoadFile(ChosenPath(dialog));
    }
}

void TavrinEditFrame::OnFileSaveBegin(wxCommandEvent&) {
    SaveShowPart(SavePart::Begin, "Save Begin of the ShowFile");
}

void TavrinEditFrame::OnFileSaveSelection(wxCommandEvent&) {
    SaveShowPart(SavePart::Selection, "Save Selection of the ShowFile");
}

void TavrinEditFrame::OnFileSaveEnd(wxCommandEvent&) {
    SaveShowPart(SavePart::End, "Save End of the ShowFile");
}

void TavrinEditFrame::OnFileSaveWithoutSelection(wxCommandEvent&) {
    SaveShowPart(SavePart::WithoutSelection, "Save the ShowFile Without the Selection");
}

void TavrinEditFrame::SaveShowPart(SavePart part, const wxString& dialogMessage) {
    const wxString warning = EmptySaveWarning(
        part, m_showPanel->GetStartMarker(), m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    if (!warning.empty()) {
        wxMessageDialog ask(this, warning, wxTheApp->GetAppDisplayName(),
                            wxOK | wxCANCEL | wxICON_WARNING);
        ask.SetOKCancelLabels("Save Anyway", wxID_CANCEL);
        if (ask.ShowModal() != wxID_OK) {
            return;
        }
    }
    wxString path;
    int filter = 0;
    if (!ChooseSavePath(dialogMessage, SavePartName(part), ShowSaveFilters(), path, filter)) {
        return;
    }
    // The markers are read only now: they cannot move while the dialog is up.
    const SaveTimes times = SaveTimesFor(part, m_showPanel->GetStartMarker(),
                                         m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    if (WriteSavePart(*m_showFile, path, part, times)) {
        if (m_showLoaded && wxFileName(path).SameAs(wxFileName(m_fileName))) {
            wxLogMessage(
                "%s was saved over the show that is open. The view still shows the "
                "show as it was loaded; open it again to see what was saved.",
                path);
        }
    }
    wxLog::FlushActive();
}

void TavrinEditFrame::OnFileExportSelection(wxCommandEvent&) {
    wxString path;
    int filter = 0;
    if (!ChooseSavePath("Export Selection", SavePartName(SavePart::Selection), ExportFilters(),
                        path, filter)) {
        return;
    }
    const SaveTimes times = SaveTimesFor(SavePart::Selection, m_showPanel->GetStartMarker(),
                                         m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    const ExportChoice choice = ExportChoiceForFilter(filter);
    FseqPlacement placement = m_fseqPlacement;
    if (choice.format == dxExchangeFormat::Fseq && placement.fromSequence &&
        !ChooseFseqPlacement(placement)) {
        return;
    }
    ExportShowPart(this, *m_showFile, times.start, times.end, path, choice, placement,
                   m_exchangeProgressDelayMs);
    wxLog::FlushActive();
}

bool TavrinEditFrame::ChooseImportOptions(const wxString& name, const dxImportChoices& choices,
                                          dxImportOptions& options) {
    return AskImportOptions(this, name, choices, options);
}

bool TavrinEditFrame::ChooseFseqPlacement(FseqPlacement& placement) {
    return AskFseqPlacement(this, placement);
}

wxString TavrinEditFrame::ChosenPath(const wxFileDialog& dialog) const {
    return dialog.GetPath();
}

int TavrinEditFrame::ChosenFilter(const wxFileDialog& dialog) const {
    return dialog.GetFilterIndex();
}

void TavrinEditFrame::OnExit(wxCommandEvent&) {
    Close(false);
}

void TavrinEditFrame::OnZoom(wxCommandEvent& event) {
    m_showPanel->SetTimePerPixel(dxZoomTimePerPixel(event.GetInt()));
    ShowZoom(event.GetInt());
}

void TavrinEditFrame::OnIdle(wxIdleEvent&) {
    const MarkerStatusTexts texts =
        MarkerStatus(m_showPanel->GetStartMarker(), m_showPanel->GetEndMarker());
    SetStatusIfChanged(kStatusStart, texts.start);
    SetStatusIfChanged(kStatusEnd, texts.end);
    SetStatusIfChanged(kStatusTotal, texts.total);
}

void TavrinEditFrame::SetStatusIfChanged(int field, const wxString& text) {
    // Idle events come often; an unchanged field is not redrawn.
    if (m_statusBar->GetStatusText(field) != text) {
        m_statusBar->SetStatusText(text, field);
    }
}

void TavrinEditFrame::OnAbout(wxCommandEvent&) {
    ShowAboutBox(EditorAboutInfo());
}

void TavrinEditFrame::OnZoomToFit(wxCommandEvent&) {
    m_showPanel->ZoomToFit();
}

void TavrinEditFrame::OnZoomToSelection(wxCommandEvent&) {
    m_showPanel->ZoomToSelection();
}

void TavrinEditFrame::OnGoToStartMarker(wxCommandEvent&) {
    m_showPanel->GoToStartMarker();
}

void TavrinEditFrame::OnGoToEndMarker(wxCommandEvent&) {
    m_showPanel->GoToEndMarker();
}

void TavrinEditFrame::OnPanelZoom(wxCommandEvent& event) {
    // SetValue sends no slider event, so the zoom is not set a second time.
    ShowZoom(event.GetInt());
}

void TavrinEditFrame::OnPointerReadout(wxCommandEvent& event) {
    // Why there is no overview comes back once the pointer leaves the traces.
    m_statusBar->SetStatusText(event.GetString().empty() ? m_analysisNote : event.GetString(),
                               kStatusMessage);
}

void TavrinEditFrame::ForgetAnalysis() {
    m_analysisNote.clear();
    m_analysisWorker.Stop();
    m_analysisTimer.Stop();
    m_showPanel->SetShowAnalysis(nullptr);
    m_analysis.reset();
}

void TavrinEditFrame::StartAnalysis() {
    const uint32_t areaSize = m_showFile->RecordAreaSize();
    if (areaSize == 0) {
        return;
    }
    dxShowAnalysisOptions options;
    options.checkpointSpacing = m_showFile->Checkpoints().Spacing();
    options.memoryLimit = m_analysisMemoryLimit;
    if (areaSize <= m_backgroundAnalysisBytes) {
        dxAnalysisOutcome outcome = dxAnalyseShowSafely(m_showFile->Records(), areaSize,
                                                        m_showFile->ShowLength(), options, nullptr);
        if (outcome.analysis) {
            InstallAnalysis(std::move(outcome.analysis));
        } else {
            AnalysisFailed(outcome.failure);
        }
        return;
    }
    m_showPanel->SetAnalysisPending();
    const dxAnalysisFailure failure = m_analysisWorker.Start(
        m_showFile->Records(), areaSize, m_showFile->ShowLength(), options, ++m_analysisGeneration);
    if (failure) {
        AnalysisFailed(failure);
        return;
    }
    m_analysisTimer.Start(200);
}

void TavrinEditFrame::OnShowAnalysed(wxThreadEvent& event) {
    FinishAnalysis(uint32_t(event.GetInt()));
}

void TavrinEditFrame::FinishAnalysis(uint32_t generation) {
    // A replay stopped since, or one already taken, gives nothing.
    dxAnalysisOutcome outcome = m_analysisWorker.Take(generation);
    if (outcome.analysis) {
        InstallAnalysis(std::move(outcome.analysis));
    } else if (outcome.failure) {
        AnalysisFailed(outcome.failure);
    }
}

void TavrinEditFrame::AnalysisFailed(const dxAnalysisFailure& failure) {
    m_analysisTimer.Stop();
    // The view draws every column by replaying, as it does before a
    // replay is done, and waits for nothing.
    m_showPanel->SetShowAnalysis(nullptr);
    m_analysisNote = AnalysisFailureText(failure);
    m_statusBar->SetStatusText(m_analysisNote, kStatusMessage);
    m_showPanel->ForgetPointerReadout();
}

wxString AnalysisFailureText(const dxAnalysisFailure& failure) {
    if (failure.kind == dxAnalysisFailure::Kind::OutOfMemory) {
        return "Not enough memory for the overview: zoomed-out views draw without it";
    }
    wxString text = "The overview could not be made";
    if (!failure.detail.empty()) {
        text += " (" + wxString::FromUTF8(failure.detail) + ")";
    }
    return text + ": zoomed-out views draw without it";
}

void TavrinEditFrame::InstallAnalysis(std::unique_ptr<dxShowAnalysis> analysis) {
    m_analysisTimer.Stop();
    // The complete index replaces the part that paints have filled so far:
    // both hold the same checkpoints where they overlap.
    m_showFile->Checkpoints() = std::move(analysis->checkpoints);
    m_analysis = std::move(analysis);
    m_showPanel->SetShowAnalysis(m_analysis.get());
    // Enables View > Only Channels in Use and shows the count of channels
    // in use; the progress of the replay leaves the status bar.
    SetChannelsInUse(m_analysis->channelsInUse);
    if (m_analysisProgressShown) {
        m_analysisProgressShown = false;
        m_statusBar->SetStatusText("", kStatusMessage);
        m_showPanel->ForgetPointerReadout();
    }
}

void TavrinEditFrame::OnAnalysisProgress(wxTimerEvent&) {
    if (!m_analysisWorker.Busy()) {
        return;
    }
    // Its event may have been lost for want of memory.
    if (m_analysisWorker.Done()) {
        FinishAnalysis(m_analysisWorker.Generation());
        return;
    }
    m_analysisProgressShown = true;
    m_statusBar->SetStatusText(
        wxString::Format("Reading the show: %d%%", int(m_analysisWorker.Progress() * 100)),
        kStatusMessage);
    m_showPanel->ForgetPointerReadout();
}

void TavrinEditFrame::ShowAboutBox(const wxAboutDialogInfo& info) {
    wxAboutBox(info, this);
}

TavrinEditFrame* TavrinEditApp::OpenMainWindow(const wxString& showPath) {
    TavrinEditFrame* frame = new TavrinEditFrame;
    frame->Show(true);
    if (!showPath.empty()) {
        frame->LoadFile(showPath);
    }
    return frame;
}

bool TavrinEditApp::OnInit() {
    std::vector<wxString> arguments;
    if (m_haveArgumentBytes) {
        for (const std::string& bytes : m_argumentBytes) {
            arguments.push_back(dxPathFromBytes(bytes));
        }
    } else {
        for (int i = 1; i < argc; ++i) {
            arguments.push_back(argv[i]);
        }
    }
    const EditorCommandLine commandLine = ParseEditorCommandLine(arguments);
    switch (commandLine.outcome) {
        case EditorCommandLine::Help:
            m_exitCode = kExitHelp;
            return true;
        case EditorCommandLine::BadUsage:
            m_exitCode = kExitBadUsage;
            return true;
        case EditorCommandLine::Run:
            break;
    }
    OpenMainWindow(commandLine.showPath);
    m_windowOpened = true;
    return true;
}

int TavrinEditApp::OnRun() {
    // Help and bad usage end here, with their own exit code, before any window.
    return m_windowOpened ? wxApp::OnRun() : m_exitCode;
}

wxString CurrentExceptionMessage() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Not enough memory to finish the command. The show stays open as it was.";
    } catch (const std::exception& error) {
        return wxString::Format("The command stopped: %s. The show stays open as it was.",
                                wxString::FromUTF8(error.what()));
    } catch (...) {
        return "The command stopped on an unexpected error. The show stays open as it was.";
    }
}

bool TavrinEditApp::OnExceptionInMainLoop() {
    // Called inside the toolkit's catch block; a message box would run a
    // nested event loop there, so the error is logged and shown when idle.
    wxLogError("%s", CurrentExceptionMessage());
    return true;
}

void TavrinEditApp::OnUnhandledException() {
    wxLogError("%s", CurrentExceptionMessage());
}

// The event table closes the file: clang-format would indent whatever
// followed its closing macro.
// clang-format off
wxBEGIN_EVENT_TABLE(TavrinEditFrame, wxFrame)
    EVT_MENU(wxID_OPEN, TavrinEditFrame::OnFileOpen)
    EVT_MENU(ID_SAVE_BEGIN, TavrinEditFrame::OnFileSaveBegin)
    EVT_MENU(ID_SAVE_END, TavrinEditFrame::OnFileSaveEnd)
    EVT_MENU(ID_SAVE_SELECTION, TavrinEditFrame::OnFileSaveSelection)
    EVT_MENU(ID_SAVE_WITHOUT_SELECTION, TavrinEditFrame::OnFileSaveWithoutSelection)
    EVT_MENU(ID_EXPORT_SELECTION, TavrinEditFrame::OnFileExportSelection)
    EVT_MENU(wxID_ABOUT, TavrinEditFrame::OnAbout)
    EVT_MENU(wxID_EXIT, TavrinEditFrame::OnExit)
    EVT_MENU(ID_ZOOM_TO_FIT, TavrinEditFrame::OnZoomToFit)
    EVT_MENU(ID_ZOOM_TO_SELECTION, TavrinEditFrame::OnZoomToSelection)
    EVT_MENU(ID_GO_TO_START_MARKER, TavrinEditFrame::OnGoToStartMarker)
    EVT_MENU(ID_GO_TO_END_MARKER, TavrinEditFrame::OnGoToEndMarker)
    EVT_COMMAND(ID_SHOW_PANEL, dxEVT_SHOW_ZOOM, TavrinEditFrame::OnPanelZoom)
    EVT_COMMAND(ID_SHOW_PANEL, dxEVT_SHOW_POINTER, TavrinEditFrame::OnPointerReadout)
    // Every change of the slider (drag, click beside the thumb, keys) ends
    // in one wxEVT_SLIDER.
    EVT_SLIDER(ID_ZOOM_SLIDER, TavrinEditFrame::OnZoom)
    EVT_IDLE(TavrinEditFrame::OnIdle)
    EVT_TIMER(wxID_ANY, TavrinEditFrame::OnAnalysisProgress)
wxEND_EVENT_TABLE()
