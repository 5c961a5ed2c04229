// The atomic file writer against every path and fault a user can give it:
// whatever fails, the file at the target stays byte-identical and no
// temporary file is left in its folder; what succeeds lands at the target
// (through links) and nowhere else.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "TestSupport.h"
#include "dxAtomicFile.h"
#include "dxFilePath.h"

using namespace testing_support;

namespace {

// Opens with O_NONBLOCK so that a pipe with no writer cannot hang the test. A file that cannot be
// opened gives "<missing>" rather than an empty string, so a lost file never compares equal to an
// empty one.
std::string RawRead(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return "<missing>";
    }
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return bytes;
}

// The mode is set again by chmod because the umask trims what open() is given (0666 under a umask
// of 022 becomes 0644) and open() ignores it when the file already exists. It comes after the
// write, so a file can also be left read-only.
void RawWrite(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

const std::string kOld = "the file that was there";

// 200 kB, so that a size limit falls in the middle of the writes.
std::string NewContent() {
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // 4096 is not a multiple of 23, so neighbouring pieces of a write differ: the first starts
        // with 'a', the second with 'c' (4096 % 23 = 2). A piece lost, doubled or put in the wrong
        // place therefore shows in the comparison.
        bytes[i] = char('a' + i % 23);
    }
    return bytes;
}

enum class Fault {
    None,
    FileSizeLimit,  // the disk fills after 5000 bytes (RLIMIT_FSIZE)
    Unprivileged,   // runs as nobody, for whom permission bits count
    // Another file is written at the target after the last write, when Open() has already accepted
    // the path, so only Commit() can notice it.
    AppearsBeforeCommit,
    // The target is unlinked and an empty folder made under its name, again between the last write
    // and Commit().
    FolderAtTargetBeforeCommit,
};

// The defaults also stand for a child that died before reporting: not written, and no message.
struct Outcome {
    bool written = false;
    std::string error;
};

// Opens, writes the content in pieces and commits, with `fault` in place.
// Runs in a child that reports through a pipe, so limits and a lost root
// stay there.
Outcome WriteWithFault(const std::string& path, dxReplaceMode mode, Fault fault,
                       const std::string& content) {
    int report[2];
    if (pipe(report) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        if (fault == Fault::FileSizeLimit) {
            // SIGXFSZ would kill the child by default; once it is ignored, a write past the limit
            // fails with EFBIG instead, which reads "File too large". The limit of 5000 falls
            // inside the second piece of 4096 bytes, and it does not apply to the report pipe.
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {5000, 5000};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The group has to go first: after setuid() has given up root, setgid() would no longer be
        // permitted. When the tests don't run as root the switch is skipped, since permission bits
        // count for that user anyway.
        if (fault == Fault::Unprivileged && geteuid() == 0 &&
            (setgid(65534) != 0 || setuid(65534) != 0)) {
            // The child leaves through _exit() everywhere: returning would run the remaining tests
            // a second time in the copy, and exit() would flush output buffers inherited from the
            // parent.
            _exit(3);
        }
        wxLogNull quiet;
        dxAtomicFile file(dxPathFromBytes(path), mode);
        bool ok = file.Open();
        // The first failed piece ends the loop, so its message is the one reported. 200000 bytes
        // make 48 pieces of 4096 and a last one of 3392, which std::min keeps inside the content.
        for (size_t done = 0; ok && done < content.size(); done += 4096) {
            ok = file.Write(content.data() + done, std::min<size_t>(4096, content.size() - done));
        }
        if (ok && fault == Fault::AppearsBeforeCommit) {
            RawWrite(path, "someone else's file");
        }
        if (ok && fault == Fault::FolderAtTargetBeforeCommit) {
            unlink(path.c_str());
            mkdir(path.c_str(), 0755);
        }
        ok = ok && file.Commit();
        const std::string error = dxPathBytes(file.Error());
        // The report is one byte, 'y' or 'n', followed by the message; it needs no length because
        // closing the pipe ends it.
        const char status = ok ? 'y' : 'n';
        if (write(report[1], &status, 1) != 1 ||
            write(report[1], error.data(), error.size()) != ssize_t(error.size())) {
            _exit(4);
        }
        // No destructor runs on this way out, so a failed step has to remove its temporary file
        // itself: one left for the destructor of `file` would still be in the folder when the
        // parent lists it.
        _exit(0);
    }
    // While the parent holds a write end of its own, read() would never see the end of the report
    // and the loop below would wait forever.
    close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(got));
    }
    close(report[0]);
    int status = 0;
    // Waits after the pipe is drained, as a child blocked on a full pipe would never exit. Exit
    // status 3 means that root could not be dropped, 4 that the report could not be written.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
    Outcome outcome;
    outcome.written = !text.empty() && text[0] == 'y';
    // substr(1) throws on an empty string, which is what a child that died early leaves.
    outcome.error = text.empty() ? "" : text.substr(1);
    return outcome;
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::string(m_dir.Path().utf8_str());
        // nobody must reach the folders the cases make inside.
        ASSERT_EQ(chmod(m_root.c_str(), 0755), 0);
    }
    // Gives the folders their write permission back before m_dir is destroyed, which happens after
    // TearDown(); a user other than root could not delete the entries of a folder left at 0555.
    void TearDown() override {
        for (const std::string& folder : m_locked) {
            chmod(folder.c_str(), 0755);
        }
    }
    // Makes a folder under the root with exactly this mode, whatever the umask, and notes it for
    // TearDown(). The default 0777 lets the unprivileged child create files inside. A nested name
    // such as "work/sub" needs its parent made first.
    std::string Folder(const std::string& name, mode_t mode = 0777) {
        const std::string path = m_root + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        m_locked.push_back(path);
        return path;
    }

    TempDir m_dir;
    std::string m_root;
    std::vector<std::string> m_locked;
};

TEST_F(AtomicFile, EveryPathAndFault) {
    const std::string content = NewContent();
    const std::string name255(255, 'n');
    struct Case {
        const char* what;
        // Makes what the case needs in `folder`; gives the path to write.
        std::function<std::string(const std::string& folder)> setup;
        dxReplaceMode mode;
        Fault fault;
        bool written;
        // The file that must hold the new content, or stay as it was.
        std::string file;
        std::string expectedError;  // a part of the message, "" for none
        // Set where the case depends on the file belonging to root while the child runs as nobody.
        bool rootOnly = false;
    };
    // The default 0666 is wider than a new file gets under a usual umask, so a replacement that
    // doesn't take over the old permissions fails the st_mode check.
    const auto oldAt = [](const char* name, mode_t mode = 0666) {
        return [name, mode](const std::string& folder) {
            RawWrite(folder + "/" + name, kOld, mode);
            return folder + "/" + name;
        };
    };
    const Case cases[] = {
        {"replaces a file", oldAt("t.show"), dxReplaceMode::Replace, Fault::None, true, "t.show",
         ""},
        {"creates a file", [](const std::string& f) { return f + "/t.show"; },
         dxReplaceMode::KeepExisting, Fault::None, true, "t.show", ""},
        {"through a symbolic link the file it points to",
         [](const std::string& f) {
             RawWrite(f + "/real.show", kOld);
             // The link text is relative and resolves against the folder of the link, not against
             // the working directory.
             EXPECT_EQ(symlink("real.show", (f + "/t.show").c_str()), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::None, true, "real.show", ""},
        {"a dangling link creates its target",
         [](const std::string& f) {
             // Nothing exists at made.show yet, so its old state stays zeroed below and the name
             // is added to the expected entries.
             EXPECT_EQ(symlink("made.show", (f + "/t.show").c_str()), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::None, true, "made.show", ""},
        {"a name that is not UTF-8", oldAt("t-\xff\xfe-\xc3.show"), dxReplaceMode::Replace,
         Fault::None, true, "t-\xff\xfe-\xc3.show", ""},
        {"a 255-byte name",
         [&](const std::string& f) {
             // 255 bytes is the longest name common file systems take, so a temporary name formed
             // by lengthening this one would not fit.
             RawWrite(f + "/" + name255, kOld);
             return f + "/" + name255;
         },
         dxReplaceMode::Replace, Fault::None, true, name255, ""},
        {"a 256-byte name", [&](const std::string& f) { return f + "/" + name255 + "x"; },
         dxReplaceMode::Replace, Fault::None, false, "", "File name too long"},
        {"a read-only file, for root too", oldAt("t.show", 0444), dxReplaceMode::Replace,
         Fault::None, false, "t.show", "read-only"},
        {"a pipe",
         [](const std::string& f) {
             EXPECT_EQ(mkfifo((f + "/t.show").c_str(), 0666), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::None, false, "", "a pipe, not a regular file"},
        {"a folder",
         [](const std::string& f) {
             EXPECT_EQ(mkdir((f + "/t.show").c_str(), 0755), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::None, false, "", "a folder"},
        {"a missing folder", [](const std::string& f) { return f + "/none/t.show"; },
         dxReplaceMode::Replace, Fault::None, false, "", "does not exist"},
        {"an existing file kept", oldAt("t.show"), dxReplaceMode::KeepExisting, Fault::None, false,
         "t.show", "File exists"},
        {"a file appearing before the commit is kept",
         [](const std::string& f) { return f + "/t.show"; }, dxReplaceMode::KeepExisting,
         Fault::AppearsBeforeCommit, false, "", "File exists"},
        {"a folder appearing before the commit", oldAt("t.show"), dxReplaceMode::Replace,
         Fault::FolderAtTargetBeforeCommit, false, "", "cannot be replaced"},
        {"the disk fills during the writes", oldAt("t.show"), dxReplaceMode::Replace,
         Fault::FileSizeLimit, false, "t.show", "File too large"},
        {"the disk fills, through a link",
         [](const std::string& f) {
             RawWrite(f + "/real.show", kOld);
             EXPECT_EQ(symlink("real.show", (f + "/t.show").c_str()), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::FileSizeLimit, false, "real.show",
         "writing the file failed"},
        {"a folder without write permission",
         [](const std::string& f) {
             // The file itself is writable for everyone, so the refusal has to come from the
             // folder. The chmod of the folder follows, because without root nothing could be
             // created in it afterwards.
             RawWrite(f + "/t.show", kOld, 0666);
             EXPECT_EQ(chmod(f.c_str(), 0555), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::Unprivileged, false, "t.show", "Permission denied"},
        // Sticky: nobody may create a file there but not rename over root's.
        {"someone else's file in a sticky folder",
         [](const std::string& f) {
             RawWrite(f + "/t.show", kOld, 0666);
             EXPECT_EQ(chmod(f.c_str(), 01777), 0);
             return f + "/t.show";
         },
         dxReplaceMode::Replace, Fault::Unprivileged, false, "t.show", "Operation not permitted",
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The number goes up for skipped cases too, so it equals the position in the table. The
        // checks after the loop rely on that for case2 and case12: a case inserted before them
        // means changing those names.
        const std::string folder = Folder("case" + std::to_string(index++));
        if (c.rootOnly && geteuid() != 0) {
            continue;  // the file would be the user's own
        }
        const std::string path = c.setup(folder);
        // Taken after the setup, so it includes the links and files the case made itself.
        const std::vector<std::string> before = RawEntries(folder);
        const std::string oldBytes = c.file.empty() ? "" : RawRead(folder + "/" + c.file);
        // Zeroed so that st_mode == 0 means there was no file before; an existing file has at
        // least its type bits set.
        struct stat oldStat = {};
        if (!c.file.empty()) {
            lstat((folder + "/" + c.file).c_str(), &oldStat);
        }
        const Outcome outcome = WriteWithFault(path, c.mode, c.fault, content);
        EXPECT_EQ(outcome.written, c.written) << outcome.error;
        if (c.written) {
            EXPECT_EQ(RawRead(folder + "/" + c.file), content);
            std::vector<std::string> expected = before;
            // A created file adds exactly one name. For the dangling link, {t.show} becomes
            // {made.show, t.show}, sorted again because the lists are compared in order.
            if (std::find(expected.begin(), expected.end(), c.file) == expected.end()) {
                expected.push_back(c.file);
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(RawEntries(folder), expected) << "a file other than the target changed";
            if (oldStat.st_mode != 0) {
                struct stat now;
                ASSERT_EQ(lstat((folder + "/" + c.file).c_str(), &now), 0);
                EXPECT_EQ(now.st_mode, oldStat.st_mode) << "the permissions changed";
                EXPECT_EQ(now.st_uid, oldStat.st_uid);
            }
            EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        } else {
            if (!c.file.empty()) {
                EXPECT_EQ(RawRead(folder + "/" + c.file), oldBytes);
            }
            // With these two faults the child changes the folder itself, so the earlier listing no
            // longer applies; t.show, now the other file or the new folder, must be the single
            // entry.
            if (c.fault != Fault::AppearsBeforeCommit &&
                c.fault != Fault::FolderAtTargetBeforeCommit) {
                EXPECT_EQ(RawEntries(folder), before) << "a temporary file was left behind";
            } else {
                EXPECT_EQ(RawEntries(folder), std::vector<std::string>({"t.show"}))
                    << "a temporary file was left behind";
            }
            EXPECT_NE(outcome.error.find(c.expectedError), std::string::npos) << outcome.error;
            // The message names the file as it was given.
            EXPECT_NE(outcome.error.find(path.substr(path.rfind('/') + 1)), std::string::npos)
                << outcome.error;
        }
    }
    // This case names no file in the table, as its target appears only while the child runs, so
    // its content is checked here.
    EXPECT_EQ(RawRead(m_root + "/case12/t.show"), "someone else's file");
    struct stat link;
    ASSERT_EQ(lstat((m_root + "/case2/t.show").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link itself was replaced";
}

// A bare name and a relative path write beside the target, in its own
// folder, whatever TMPDIR says; nothing appears anywhere else.
TEST_F(AtomicFile, RelativeNamesStayInTheTargetsFolder) {
    const std::string work = Folder("work");
    const std::string sub = Folder("work/sub");
    const std::string elsewhere = Folder("elsewhere");
    RawWrite(work + "/bare.show", kOld);
    // The working directory and TMPDIR belong to the whole process and would leak into later
    // tests, so both are saved and put back.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const char* oldTmp = getenv("TMPDIR");
    // Copied because the setenv() below may invalidate the pointer getenv() gave.
    const std::string keptTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", elsewhere.c_str(), 1);
    ASSERT_EQ(chdir(work.c_str()), 0);
    const std::string content = NewContent();
    for (const char* name : {"bare.show", "sub/../sub/rel.show", "./new.show"}) {
        SCOPED_TRACE(name);
        dxAtomicFile file(name, dxReplaceMode::Replace);
        // EXPECT rather than ASSERT, so that a failure still reaches the lines that restore the
        // directory and TMPDIR.
        EXPECT_TRUE(file.Open() && file.Write(content.data(), content.size()) && file.Commit())
            << file.Error();
    }
    EXPECT_EQ(chdir(previous), 0);
    // oldTmp is only tested for null here, which tells a variable that was unset from one that was
    // empty.
    oldTmp ? setenv("TMPDIR", keptTmp.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(RawEntries(work), std::vector<std::string>({"bare.show", "new.show", "sub"}));
    EXPECT_EQ(RawEntries(sub), std::vector<std::string>({"rel.show"}));
    EXPECT_EQ(RawEntries(elsewhere), std::vector<std::string>());
    EXPECT_EQ(RawRead(work + "/bare.show"), content);
}

// A device node at the target is refused and left as it is: one made here
// where the system lets us, /dev/null otherwise.
TEST_F(AtomicFile, DeviceNodeIsNeverReplaced) {
    std::string device = m_root + "/null.dev";
    // Making a device node usually takes root; elsewhere the call fails and the system's own node
    // serves, which Open() has to refuse just the same.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        device = "/dev/null";
    }
    const std::vector<std::string> before = RawEntries(m_root);
    LogCapture log;
    dxAtomicFile file(dxPathFromBytes(device), dxReplaceMode::Replace);
    EXPECT_FALSE(file.Open());
    EXPECT_NE(log.Text().find("a device, not a regular file"), std::string::npos) << log.Text();
    struct stat st;
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(RawEntries(m_root), before);
}

// Readers refuse what is not a regular file at once: a pipe with no writer
// would block the open, /dev/zero would never end.
TEST_F(AtomicFile, LoadRefusesWhatIsNotARegularFile) {
    const std::string fifo = m_root + "/pipe.show";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const std::string nonUtf8 = m_root + "/show-\xe9\xff.show";
    ExampleShow().WriteTo(m_dir.File("example.show"));
    // Copies the example byte for byte to the name that is not UTF-8, so the load at the end shows
    // that such a name alone is no reason to refuse a file.
    RawWrite(nonUtf8, RawRead(m_root + "/example.show"));
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {fifo, "a pipe, not a regular file"},
        {m_root, "a folder, not a regular file"},
        {"/dev/zero", "a device, not a regular file"},
        {m_root + "/missing.show", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        dxShowFile show;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(show.LoadShow(dxPathFromBytes(c.path)), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    }
    dxShowFile show;
    ASSERT_EQ(show.LoadShow(dxPathFromBytes(nonUtf8)), 0);
    EXPECT_EQ(show.ShowLength(), 100u);
}

}  // namespace
