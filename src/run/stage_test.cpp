/*
 * Tests run_stage: a failing stage's error takes its row's prefix and kind, an OperationalError
 * passes unchanged, and values, in a Result or plain, come back as they are. A recording observer
 * checks that each stage is wrapped in one start and one end call, in call order.
 */
#include "run/stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovo {
namespace {

// Not an OperationalError, so it goes through the stage_failure template, which reads only
// message().
struct FakeError {
    std::string text;

    const std::string& message() const { return text; }
};

class RecordingObserver : public StageObserver {
  public:
    void stage_started(Stage stage) override { events.push_back("start " + name(stage)); }
    void stage_finished(Stage stage) override { events.push_back("end " + name(stage)); }

    std::vector<std::string> events;

  private:
    // Events use the stage table's names, so Stage::Corpus is recorded as "corpus".
    static std::string name(Stage stage) { return std::string(stage_row(stage).name); }
};

TEST(RunStage, AFailureTakesTheStagePrefixAndKind) {
    RecordingObserver observer;
    // The Corpus row joins its prefix "failed to build source corpus: " to "too big" and gives
    // Kind::Internal.
    auto corpus = run_stage(observer, Stage::Corpus,
                            [] { return Result<int, FakeError>(fail(FakeError{"too big"})); });
    ASSERT_FALSE(corpus);
    EXPECT_EQ(corpus.error(), make_operational_error(OperationalErrorKind::Internal,
                                                     "failed to build source corpus: too big"));
    auto loaded = run_stage(observer, Stage::Configuration,
                            [] { return Result<int, FakeError>(fail(FakeError{"gone"})); });
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), make_operational_error(OperationalErrorKind::Configuration,
                                                     "failed to load configuration: gone"));
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"start corpus", "end corpus", "start configuration",
                                        "end configuration"}));
}

TEST(RunStage, OperationalErrorsPassAndValuesComeThrough) {
    StageObserver quiet;
    const OperationalError read =
        make_operational_error(OperationalErrorKind::Read, "failed to read a.py: gone", "a.py");
    // An OperationalError picks the non-template overload, so the error comes back unchanged, path
    // included, with no prefix.
    auto prepared = run_stage(quiet, Stage::Preparation,
                              [&] { return Result<int, OperationalError>(fail(read)); });
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), read);

    auto detected = run_stage(quiet, Stage::Detection, [] { return Result<int, FakeError>(7); });
    ASSERT_TRUE(detected);
    EXPECT_EQ(*detected, 7);
    // A plain int cannot fail, so run_stage returns the int itself, not a Result.
    EXPECT_EQ(run_stage(quiet, Stage::Summary, [] { return 3; }), 3);
}

}  // namespace
}  // namespace dovo
