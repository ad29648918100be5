/*
 * Tests source preparation: the order and failure policies of prepare_sources for several worker
 * counts, read and syntax errors, the virtual source, released text, how inputs are built, and how
 * results are collected. Each test writes files into a temporary tree, turns them into inputs with
 * build_source_inputs, and runs them through prepare_sources or prepare_source. The helpers reduce
 * results to lists of names or error paths, so expectations do not depend on where the temporary
 * root lies.
 */
#include "preparation/source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace dovo {
namespace {

namespace fs = std::filesystem;

// No virtual source, so the result is just the paths sorted component by component.
std::vector<SourceInput> disk_inputs(const std::vector<fs::path>& paths) {
    return build_source_inputs(paths, std::nullopt);
}

// File names only, which stay the same whatever the temporary root is.
std::vector<std::string> file_names(const std::vector<PreparedFile>& files) {
    std::vector<std::string> names;
    for (const PreparedFile& file : files)
        names.push_back(file.path.filename().string());
    return names;
}

std::vector<std::string> error_paths(const std::vector<OperationalError>& errors) {
    std::vector<std::string> paths;
    for (const OperationalError& error : errors) {
        // Every failing file in ten_files fails on syntax, so each error collected here must be of
        // kind Parse.
        EXPECT_EQ(error.kind, OperationalErrorKind::Parse);
        paths.push_back(error.path.value_or("<none>"));
    }
    return paths;
}

// Ten files f0..f9, of which f2, f5 and f9 do not parse.
std::vector<fs::path> ten_files(const TempTree& dir) {
    std::vector<fs::path> paths;
    for (int i = 0; i < 10; ++i) {
        // f2, f5 and f9 fail, so failures fall at the start, middle and very end of the input
        // order.
        bool broken = i == 2 || i == 5 || i == 9;
        // An unclosed triple-quoted string is a syntax error; each good file assigns its own
        // number, so every good file's text differs.
        std::string text = broken ? "x = \"\"\"never closed\n" : "x = " + std::to_string(i) + "\n";
        paths.push_back(dir.add("f" + std::to_string(i) + ".py", text));
    }
    return paths;
}

// Worker count 1 takes the sequential path, and 16 is more than the ten inputs. Every count must
// give the same seven files and three errors, each list in input order.
TEST(PrepareSources, KeepGoingCollectsInInputOrderForAnyWorkerCount) {
    const TempTree dir("prep");
    auto inputs = disk_inputs(ten_files(dir));
    for (size_t workers : std::initializer_list<size_t>{1, 2, 3, 4, 8, 16}) {
        auto prepared = prepare_sources(inputs, {}, workers, dir.root(), FailurePolicy::KeepGoing);
        ASSERT_TRUE(prepared.ok()) << workers;
        EXPECT_EQ(file_names(prepared->files),
                  (std::vector<std::string>{"f0.py", "f1.py", "f3.py", "f4.py", "f6.py", "f7.py",
                                            "f8.py"}))
            << workers;
        EXPECT_EQ(error_paths(prepared->errors),
                  (std::vector<std::string>{"f2.py", "f5.py", "f9.py"}))
            << workers;
    }
}

TEST(PrepareSources, WithoutKeepGoingTheFirstFailureInInputOrderWins) {
    const TempTree dir("prep");
    auto inputs = disk_inputs(ten_files(dir));
    for (size_t workers : std::initializer_list<size_t>{1, 2, 3, 8}) {
        auto prepared =
            prepare_sources(inputs, {}, workers, dir.root(), FailurePolicy::StopAtFirst);
        ASSERT_FALSE(prepared.ok()) << workers;
        const OperationalError& error = prepared.error();
        EXPECT_EQ(error.kind, OperationalErrorKind::Parse);
        EXPECT_EQ(error.path, "f2.py");
        std::string prefix = "failed to prepare Python source: " + (dir.root() / "f2.py").string() +
                             ": invalid Python syntax: ";
        EXPECT_EQ(error.message().substr(0, prefix.size()), prefix) << error.message();
        EXPECT_NE(error.message().find(" at line 1, column "), std::string::npos)
            << error.message();
    }
}

// A lone 0xE9 byte is not valid UTF-8, and the missing file gives the system's error text. The
// message names the full path, while the error's path is project-relative.
TEST(PrepareSources, ReadFailuresAreReadErrorsWithProjectPaths) {
    const TempTree dir("prep");
    fs::path latin1 = dir.add("pkg/latin1.py", "s = '\xE9'\n");
    fs::path missing = dir.root() / "pkg" / "missing.py";
    struct Case {
        fs::path path;
        std::string reason;
        std::string project_path;
    };
    const std::vector<Case> cases = {
        {latin1, "stream did not contain valid UTF-8", "pkg/latin1.py"},
        {missing, "No such file or directory", "pkg/missing.py"},
    };
    for (const Case& c : cases) {
        auto prepared = prepare_source(SourceInput{c.path}, {}, dir.root());
        ASSERT_FALSE(prepared.ok()) << c.path;
        EXPECT_EQ(prepared.error(),
                  (OperationalError{"failed to read " + c.path.string() + ": " + c.reason,
                                    c.project_path, OperationalErrorKind::Read}));
    }
}

// An empty input list gives empty results on the sequential path (1) and with a pool (4). A zero
// worker count is rejected even with nothing to prepare, and that error has no path.
TEST(PrepareSources, EdgeCasesOfTheRun) {
    const TempTree dir("prep");
    for (size_t workers : std::initializer_list<size_t>{1, 4}) {
        auto empty = prepare_sources({}, {}, workers, dir.root(), FailurePolicy::KeepGoing);
        ASSERT_TRUE(empty.ok());
        EXPECT_EQ(*empty, PreparedSources{});
    }
    auto zero = prepare_sources({}, {}, 0, dir.root(), FailurePolicy::KeepGoing);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error(), (OperationalError{"worker count must be at least 1", std::nullopt,
                                              OperationalErrorKind::Configuration}));
}

// With 2 processors the per-processor cap is 8 threads. For example {5, 3, 3} gives min(3, 5, 8) =
// 3, and {200000, 1000000, 8} hits the cap. One input ({1, 8}) or one worker ({5, 1}) gives 0, the
// sequential path, as do no inputs.
TEST(PrepareSources, PoolSizeIsTheSmallestOfWorkersInputsAndFourPerProcessor) {
    struct Case {
        size_t inputs;
        size_t workers;
        size_t threads;
    };
    for (const Case& c : std::vector<Case>{{2, 8, 2},
                                           {1, 8, 0},
                                           {0, 4, 0},
                                           {5, 1, 0},
                                           {5, 3, 3},
                                           {100, 4, 4},
                                           {200'000, 1'000'000, 8}}) {
        EXPECT_EQ(preparation_threads(c.inputs, c.workers, 2), c.threads)
            << c.inputs << " inputs, " << c.workers << " workers";
    }
}

// The file on disk is not valid Python, so success shows that the text came from the
// VirtualSource. The prepared path is the absolute one, and the byte-order mark is gone from both
// the source and the normalized text.
TEST(PrepareSources, VirtualSourceIsNotReadFromDiskAndLosesItsByteOrderMark) {
    const TempTree dir("prep");
    fs::path on_disk = dir.add("a.py", "this is not python (\n");
    SourceInput input{VirtualSource{on_disk, "a.py", "\xEF\xBB\xBFx = 1\n"}};
    auto prepared = prepare_source(input, {}, dir.root());
    ASSERT_TRUE(prepared.ok()) << prepared.error().message();
    EXPECT_EQ(prepared->path, on_disk);
    EXPECT_EQ(prepared->source, "x = 1\n");
    EXPECT_EQ(prepared->normalized, "x = 1\n");
}

// A released source leaves everything else as a kept one does, also when a
// worker's buffer held a longer file before, and on any worker count.
TEST(PrepareSources, ReleasedSourcesLeaveTheSameLines) {
    // a.py comes first and is much longer than the rest, so a worker's buffer holds its text
    // before the shorter files. b.py has no final newline, c.py starts with a byte-order mark and
    // d.py is empty.
    const TempTree dir("prep");
    std::string long_text;
    for (int i = 0; i < 200; ++i)
        long_text += "value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ")\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.py", long_text},
        {"b.py", "x = 1\ny = 2"},
        {"c.py", "\xEF\xBB\xBFz = 3\n"},
        {"d.py", ""},
    };
    std::vector<fs::path> paths;
    for (const auto& [name, text] : files)
        paths.push_back(dir.add(name, text));
    const auto inputs = disk_inputs(paths);
    for (size_t workers : std::initializer_list<size_t>{1, 2}) {
        auto kept = prepare_sources(inputs, {}, workers, dir.root(), FailurePolicy::KeepGoing,
                                    SourceText::Keep);
        auto released = prepare_sources(inputs, {}, workers, dir.root(), FailurePolicy::KeepGoing,
                                        SourceText::Release);
        ASSERT_TRUE(kept.ok() && released.ok()) << workers;
        ASSERT_EQ(kept->files.size(), files.size());
        ASSERT_EQ(released->files.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].first + " on " + std::to_string(workers) + " workers");
            PreparedFile expected = kept->files[i];
            // The kept source is the file's text as written, except c.py, whose byte-order mark is
            // dropped.
            EXPECT_EQ(expected.source, i == 2 ? "z = 3\n" : files[i].second);
            EXPECT_TRUE(released->files[i].source.empty());
            // With the kept copy's source cleared, comparing whole structs shows that every other
            // field, line counts included, matches the released file.
            expected.source.clear();
            EXPECT_EQ(released->files[i], expected);
        }
    }
}

// The virtual path "/p/pkg/./b.py" takes the place of the discovered "/p/pkg/b.py" and keeps its
// own spelling. Sorting by components puts the files of directory "pkg" before "pkg.py". A plain
// string sort would not, because "." sorts before "/".
TEST(BuildSourceInputs, SortsComponentWiseAndLetsTheVirtualSourceReplaceTheFile) {
    VirtualSource stdin_source{"/p/pkg/./b.py", "pkg/b.py", "y = 2\n"};
    auto inputs =
        build_source_inputs({"/p/pkg.py", "/p/pkg/b.py", "/p/pkg/a.py", "/p/z.py"}, stdin_source);
    std::vector<std::string> paths;
    for (const SourceInput& input : inputs)
        paths.push_back(input_path(input).string());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/p/pkg/a.py", "/p/pkg/./b.py", "/p/pkg.py", "/p/z.py"}));
    EXPECT_TRUE(std::holds_alternative<VirtualSource>(inputs[1].source));

    // A virtual source that matches no discovered file is added, and it sorts before b.py.
    auto without = build_source_inputs({"/p/b.py"}, VirtualSource{"/p/a.py", "a.py", ""});
    ASSERT_EQ(without.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<VirtualSource>(without[0].source));
}

TEST(CollectPreparationResults, KeepsFilesAndErrorsApartInOrder) {
    auto error = [](const char* path) {
        return OperationalError{"failed", std::string(path), OperationalErrorKind::Parse};
    };
    auto file = [](const char* path) {
        PreparedFile prepared;
        prepared.path = path;
        return prepared;
    };
    // Each call builds a fresh vector, because collect_preparation_results takes its results by
    // value.
    auto make = [&] {
        std::vector<PreparedSourceResult> results;
        results.push_back(file("a.py"));
        results.push_back(fail(error("b.py")));
        results.push_back(file("c.py"));
        results.push_back(fail(error("d.py")));
        return results;
    };
    // Files and errors alternate, so KeepGoing must split them and keep each list in order.
    // StopAtFirst must return b.py, the first failure.
    auto kept = collect_preparation_results(make(), FailurePolicy::KeepGoing);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(file_names(kept->files), (std::vector<std::string>{"a.py", "c.py"}));
    EXPECT_EQ(kept->errors, (std::vector<OperationalError>{error("b.py"), error("d.py")}));
    auto stopped = collect_preparation_results(make(), FailurePolicy::StopAtFirst);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), error("b.py"));
}

}  // namespace
}  // namespace dovo
