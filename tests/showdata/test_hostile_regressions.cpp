// Replays every input kept in tests/fuzz_regressions (each one crashed a
// fuzz target or tripped a sanitizer once, or is a hand-made hostile file)
// through loading, walking, FindTimeFrame and saving, with the invariants
// the fuzz targets check. Files named fuzz_excerpt-* start with the start
// and end times as two little-endian words; fuzz_time_parser-* files
// (command-line text) and fuzz_ola_import-* / fuzz_fseq_import-* files
// (importer input, replayed by the exchange tests) are not replayed here;
// every other file is show bytes.
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "../../fuzz/ShowChecks.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

wxString RegressionFolder() {
    wxFileName folder(wxString::FromUTF8(__FILE__));
    folder.RemoveLastDir();
    folder.AppendDir("fuzz_regressions");
    return folder.GetPath();
}

std::vector<wxString> RegressionFiles() {
    std::vector<wxString> names;
    wxDir dir(RegressionFolder());
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "", wxDIR_FILES); more;
         more = dir.GetNext(&name)) {
        if (!name.EndsWith(".md") && !name.StartsWith("fuzz_time_parser-") &&
            !name.StartsWith("fuzz_ola_import-") && !name.StartsWith("fuzz_fseq_import-")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(HostileRegressions, EveryKeptInputPassesTheFuzzInvariants) {
    const std::vector<wxString> names = RegressionFiles();
    ASSERT_FALSE(names.empty()) << "no inputs found in " << RegressionFolder();
    for (const wxString& name : names) {
        SCOPED_TRACE(std::string(name.utf8_str()));
        const std::vector<uint8_t> file = ReadBytes(RegressionFolder() + "/" + name);
        std::vector<uint8_t> bytes = file;
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        if (name.StartsWith("fuzz_excerpt-")) {
            ASSERT_GE(file.size(), 8u);
            spans.emplace_back(dxReadU32(&file[0]), dxReadU32(&file[4]));
            bytes.erase(bytes.begin(), bytes.begin() + 8);
        }

        TempDir dir;
        LogCapture quiet;  // hostile files are refused or loaded with warnings
        auto fail = [](const std::string& what) { ADD_FAILURE() << what; };
        show_checks::CheckLoadAndWalk(bytes.data(), bytes.size(), fail);

        dxShowFile show;
        if (!show_checks::LoadBytes(show, bytes.data(), bytes.size())) {
            continue;
        }
        show_checks::UseInputCheckpointSpacing(show);
        const uint32_t length = show.ShowLength();
        for (auto span : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0, 0}, {0, length}, {length / 3, length - length / 3}, {1, 41}, {length, 0}}) {
            spans.push_back(span);
        }
        for (auto [start, end] : spans) {
            SCOPED_TRACE(testing::Message() << "excerpt " << start << ".." << end);
            show_checks::CheckExcerpt(show, start, end, dir.Path(), fail);
        }
    }
}
