#include "TavrinEdit.h"

#include <algorithm>
#include <memory>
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
#include "MarkerEditing.h"
#include "ViewNavigationMath.h"
#include "dxFilePath.h"
#include "dxShowPanel.h"
#include "norvale.xpm"

const char* const kEditorTitle = "Tavrin Pellix Editor by Norvale lighting";

namespace {

const char* const kOpenWildcard =
    "Show File(*.s*)|*.s*|OLA show or FSEQ sequence (*.ola;*.fseq)|*.ola;*.fseq|"
    "All Files (*.*)|*";
const char* const kSaveWildcard = "Show File(*.s*)|*.s*";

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
            return {first, last};
        case SavePart::End:
            return {last, showLength};
    }
    return {0, 0};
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
    info.SetName("Tavrin Edit");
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

    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(wxID_OPEN, "&Open\tCtrl+O", "Open Showfile");
    fileMenu->Append(ID_SAVE_BEGIN, "Save Begin", "Save beginning of the Showfile");
    fileMenu->Append(ID_SAVE_SELECTION, "Save Selection", "Save selection of the Showfile");
    fileMenu->Append(ID_SAVE_END, "Save End", "Save end of the Showfile");
    fileMenu->Append(ID_EXPORT_SELECTION, "Export Selection...",
                     "Export the selection as an OLA show or an FSEQ sequence");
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
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    SetTitle();

    // Field 0 shows the help of the highlighted menu item; 1 to 3 the markers.
    m_statusBar = CreateStatusBar(4, wxSTB_DEFAULT_STYLE, ID_STATUS_BAR);
    const int widths[4] = {-1, -1, -1, -1};
    m_statusBar->SetStatusWidths(4, widths);

    wxBoxSizer* zoomRow = new wxBoxSizer(wxHORIZONTAL);
    zoomRow->Add(new wxStaticText(this, wxID_ANY, "Zoom"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 0);
    m_zoomSlider =
        new wxSlider(this, ID_ZOOM_SLIDER, kZoomDefaultPosition, kZoomFirstPosition,
                     kZoomLastPosition, wxDefaultPosition, wxSize(100, -1), wxSL_HORIZONTAL);
    zoomRow->Add(m_zoomSlider, 0, wxALL, 0);
    m_zoomLabel = new wxStaticText(this, wxID_ANY, dxZoomLabel(kDefaultTimePerPixel),
                                   wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    zoomRow->Add(m_zoomLabel, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);

    m_showPanel = new dxShowPanel(this, ID_SHOW_PANEL, wxDefaultPosition, wxDefaultSize);

    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(zoomRow, 0, wxALL, 0);
    column->Add(m_showPanel, 1, wxEXPAND | wxALL, 0);
    SetSizer(column, true);

    SetDropTarget(new ShowFileDropTarget(this));
    Bind(dxEVT_SHOW_ANALYSED, &TavrinEditFrame::OnShowAnalysed, this);
    SetUpEditing();
}

TavrinEditFrame::~TavrinEditFrame() {
    // The worker reads the record area: it stops before the show ends.
    ForgetAnalysis();
    // m_showFile ends before the toolkit destroys the panel: leave the panel
    // no pointer to it.
    m_showPanel->SetShowFile(nullptr);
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
    if (imported) {
        ok = ImportIntoShow(this, path, *loaded);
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
        // The worker reads the record area of the show about to go.
        ForgetAnalysis();
        m_fileName = path;
        m_imported = imported;
        m_showLoaded = true;
        m_showFile.swap(loaded);
        m_showPanel->SetShowFile(m_showFile.get());
        SyncChannelCommands();
        loaded.reset();  // the show shown before, which the panel has let go
        SetTitle();
        ShowChanged();
        StartAnalysis();
    }
    if (cancelled) {
        m_statusBar->SetStatusText("Opening cancelled", 0);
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
    m_statusBar->SetStatusText(DroppedFilesStatus(files), 0);
    m_showPanel->ForgetPointerReadout();
    return true;
}

void TavrinEditFrame::OnFileOpen(wxCommandEvent&) {
    wxFileDialog dialog(this, "Load ShowFile",
                        DialogFolder(m_showLoaded ? m_fileName : "", m_lastFolder), "",
                        kOpenWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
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

void TavrinEditFrame::SaveShowPart(SavePart part, const wxString& dialogMessage) {
    const wxString warning = EmptySaveWarning(
        part, m_showPanel->GetStartMarker(), m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    if (!warning.empty()) {
        wxMessageDialog ask(this, warning, dialogMessage, wxOK | wxCANCEL | wxICON_WARNING);
        ask.SetOKCancelLabels("Save Anyway", wxID_CANCEL);
        if (ask.ShowModal() != wxID_OK) {
            return;
        }
    }
    wxFileDialog dialog(this, dialogMessage,
                        DialogFolder(m_showLoaded ? m_fileName : "", m_lastFolder),
                        SuggestedSaveName(m_showLoaded ? m_fileName : "", part), kSaveWildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const wxString path = SavePath(dialog);
    if (path.empty()) {
        return;
    }
    // The markers are read only now: they cannot move while the dialog is up.
    const SaveTimes times = SaveTimesFor(part, m_showPanel->GetStartMarker(),
                                         m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    if (m_showFile->SaveShow(path, times.start, times.end)) {
        m_lastFolder = wxFileName(path).GetPath();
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
    wxFileDialog dialog(this, "Export Selection",
                        DialogFolder(m_showLoaded ? m_fileName : "", m_lastFolder), "",
                        kExportWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const SaveTimes times = SaveTimesFor(SavePart::Selection, m_showPanel->GetStartMarker(),
                                         m_showPanel->GetEndMarker(), m_showFile->ShowLength());
    ExportShowPart(this, *m_showFile, times.start, times.end, ChosenPath(dialog),
                   ExportChoiceForFilter(ChosenFilter(dialog)));
    wxLog::FlushActive();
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
    SetStatusIfChanged(1, texts.start);
    SetStatusIfChanged(2, texts.end);
    SetStatusIfChanged(3, texts.total);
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
    m_statusBar->SetStatusText(event.GetString().empty() ? m_analysisNote : event.GetString(), 0);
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
    m_statusBar->SetStatusText(m_analysisNote, 0);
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
    // Enables View > Only Channels in Use, and replaces the progress in the
    // status bar with the count of channels in use.
    SetChannelsInUse(m_analysis->channelsInUse);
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
    m_statusBar->SetStatusText(
        wxString::Format("Reading the show: %d%%", int(m_analysisWorker.Progress() * 100)), 0);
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

namespace {
std::vector<std::string> g_argumentBytes;
bool g_haveArgumentBytes = false;
}  // namespace

void TavrinEditApp::SetArgumentBytes(std::vector<std::string> arguments) {
    g_argumentBytes = std::move(arguments);
    g_haveArgumentBytes = true;
}

bool TavrinEditApp::OnInit() {
    std::vector<wxString> arguments;
    if (g_haveArgumentBytes) {
        for (const std::string& bytes : g_argumentBytes) {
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

// The event table closes the file: clang-format would indent whatever
// followed its closing macro.
// clang-format off
wxBEGIN_EVENT_TABLE(TavrinEditFrame, wxFrame)
    EVT_MENU(wxID_OPEN, TavrinEditFrame::OnFileOpen)
    EVT_MENU(ID_SAVE_BEGIN, TavrinEditFrame::OnFileSaveBegin)
    EVT_MENU(ID_SAVE_END, TavrinEditFrame::OnFileSaveEnd)
    EVT_MENU(ID_SAVE_SELECTION, TavrinEditFrame::OnFileSaveSelection)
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
