// The POST worker with a stand-in transport: order, completions on the main thread (a test queue and the
// real main run loop), shutdown without waiting. These tests use no curl, so they run in the
// ThreadSanitizer tree too.
#include "platform/services/http_worker/http_post_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/hang_watchdog.h"

namespace {

using platform::HttpPost;
using platform::HttpPostQueue;
using platform::HttpResponse;

HttpResponse Echo(const HttpPost& request, const std::atomic<bool>&) {
  HttpResponse response;
  response.status = 200;
  response.body = request.url;
  return response;
}

// Waits (briefly sleeping) until every detached worker of the process has ended: each test's queue
// worker ends on its own once its queue is gone, the idle ones woken by its end. A worker left waiting
// ends the test program with the wait named, well before the test runner's own limit.
void WaitForWorkers() {
  const fixture::HangWatchdog watchdog(
      "the POST queue's workers did not end after their queue had gone (an idle worker not woken at its end)",
      std::chrono::seconds(30));
  while (platform::runningDetachedThreads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Made first in a test, so that it goes last: waits for the workers of the test's queues, gone by then.
struct WorkersEndWithTheTest {
  WorkersEndWithTheTest() = default;
  WorkersEndWithTheTest(const WorkersEndWithTheTest&) = delete;
  WorkersEndWithTheTest& operator=(const WorkersEndWithTheTest&) = delete;
  ~WorkersEndWithTheTest() { WaitForWorkers(); }
};

TEST(HttpPostQueue, CompletionsRunOnTheMainThreadInOrder) {
  const WorkersEndWithTheTest workers_end;
  fixture::MainQueue main;
  std::vector<std::string> done;
  std::vector<std::thread::id> threads;
  std::atomic<int> performed_off_main{0};
  const std::thread::id main_thread = std::this_thread::get_id();
  HttpPostQueue queue(
      [&performed_off_main, main_thread](const HttpPost& request, const std::atomic<bool>& cancelled) {
        if (std::this_thread::get_id() != main_thread) ++performed_off_main;
        return Echo(request, cancelled);
      },
      main.Poster());
  for (int i = 0; i < 20; ++i) {
    queue.Enqueue(HttpPost::Form("https://example.org/" + std::to_string(i), {}), [&](HttpResponse response) {
      done.push_back(response.body);
      threads.push_back(std::this_thread::get_id());
    });
  }
  ASSERT_TRUE(main.RunUntil([&] { return done.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(done[i], "https://example.org/" + std::to_string(i));
  for (const std::thread::id id : threads) EXPECT_EQ(id, main_thread);
  EXPECT_EQ(performed_off_main.load(), 20);
}

TEST(HttpPostQueue, CompletionsReachTheMainRunLoop) {
  {
    const platform::MainThreadScope scope;
    std::vector<long> statuses;
    {
      HttpPostQueue queue(&Echo, platform::MainLoopPoster());
      for (int i = 0; i < 3; ++i)
        queue.Enqueue(HttpPost::Raw("https://example.org/", "x", {}), [&statuses](HttpResponse response) {
          platform::assertMainThread("a POST completion");
          statuses.push_back(response.status);
        });
      ASSERT_TRUE(scope.loop().runWhile([&] { return statuses.size() < 3; }, std::chrono::seconds(10)));
    }
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 200}));
  }
  WaitForWorkers();
}

TEST(HttpPostQueue, RequestsFromSeveralThreadsAllComplete) {
  fixture::MainQueue main;
  int completed = 0;
  {
    HttpPostQueue queue(&Echo, main.Poster());
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
      senders.emplace_back([&queue, &completed] {
        for (int i = 0; i < 25; ++i)
          queue.Enqueue(HttpPost::Raw("https://example.org/", "x", {}), [&completed](HttpResponse) { ++completed; });
      });
    }
    for (std::thread& sender : senders) sender.join();
    ASSERT_TRUE(main.RunUntil([&] { return completed == 100; }));
  }
  WaitForWorkers();
}

TEST(HttpPostQueue, ShutdownCancelsTheRunningRequestAndDropsTheRestWithoutWaiting) {
  fixture::MainQueue main;
  auto started = std::make_shared<std::atomic<bool>>(false);
  auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
  auto performed = std::make_shared<std::atomic<int>>(0);
  int completions = 0;
  {
    HttpPostQueue queue(
        [started, saw_cancel, performed](const HttpPost&, const std::atomic<bool>& cancelled) {
          ++*performed;
          *started = true;
          while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          *saw_cancel = true;
          HttpResponse response;
          response.failure = platform::HttpFailure::kCancelled;
          return response;
        },
        main.Poster());
    for (int i = 0; i < 3; ++i) queue.Enqueue(HttpPost::Form("https://example.org/", {}), [&](HttpResponse) { ++completions; });
    while (!*started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // returns without waiting for the worker, which then sees the cancel flag and ends
  WaitForWorkers();
  EXPECT_TRUE(*saw_cancel);
  EXPECT_EQ(performed->load(), 1);
  EXPECT_EQ(main.Pending(), 0u);  // nothing was handed on
  EXPECT_EQ(completions, 0);
}

// The program's end: EndAll aborts the requests under way (an unrepeatable one too) and returns once they
// have stopped, woken by the last one to stop, with what their completions held let go; the requests not
// started are dropped, nothing is handed on then or later, and a request enqueued afterwards is dropped too.
// A transport that does not stop is waited for no longer than the limit. EndAll answers whether the wait
// was woken before its limit: the transports here stop within milliseconds of the abort, so a wait that
// ran its whole minute was never woken.
TEST(HttpPostQueue, EndAllReturnsOnceTheRequestsUnderWayHaveStoppedAndHandsNothingOn) {
  fixture::MainQueue main;
  auto running = std::make_shared<std::atomic<int>>(0);
  auto stopped = std::make_shared<std::atomic<int>>(0);
  auto performed = std::make_shared<std::atomic<int>>(0);
  HttpPostQueue queue(
      [running, stopped, performed](const HttpPost&, const std::atomic<bool>& cancelled) {
        ++*performed;
        ++*running;
        while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++*stopped;
        HttpResponse response;
        response.failure = platform::HttpFailure::kCancelled;
        return response;
      },
      main.Poster(), 1, 1);
  auto held = std::make_shared<int>(0);
  int completions = 0;
  for (const bool unrepeatable : {false, true, false}) {
    HttpPost request = HttpPost::Form("https://example.org/", {});
    request.unrepeatable = unrepeatable;
    queue.Enqueue(std::move(request), [&completions, held](HttpResponse) { ++completions; });
  }
  ASSERT_TRUE(main.RunUntil([&] { return running->load() >= 2; }, 60.0)) << "the two lanes did not both start";
  EXPECT_TRUE(queue.EndAll(std::chrono::minutes(1))) << "not woken when the last request stopped: waited the limit";
  EXPECT_EQ(stopped->load(), 2) << "returned before the requests under way stopped";
  EXPECT_EQ(held.use_count(), 1) << "a completion is still held";
  queue.Enqueue(HttpPost::Form("https://example.org/", {}), [&completions](HttpResponse) { ++completions; });
  WaitForWorkers();
  EXPECT_EQ(performed->load(), 2);
  EXPECT_EQ(main.Pending(), 0u);
  EXPECT_EQ(completions, 0);

  // A transport that does not look at the abort.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto started = std::make_shared<std::atomic<bool>>(false);
  HttpPostQueue stuck(
      [release, started](const HttpPost&, const std::atomic<bool>&) {
        *started = true;
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return HttpResponse{};
      },
      main.Poster());
  stuck.Enqueue(HttpPost::Form("https://example.org/", {}), [](HttpResponse) {});
  while (!*started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(stuck.EndAll(std::chrono::milliseconds(1)));
  *release = true;
  WaitForWorkers();
  EXPECT_EQ(main.Pending(), 0u);
}

// The program's end with more requests that cannot be taken back than their lanes: the ones in the lanes are
// aborted, the ones waiting for a lane are never performed, and by the time EndAll returns what every
// completion held has been let go; none is handed on, then or later.
TEST(HttpPostQueue, EndAllWithMoreUnrepeatableRequestsThanLanesSendsNoneOfTheWaitingOnes) {
  fixture::MainQueue main;
  auto running = std::make_shared<std::atomic<int>>(0);
  auto performed = std::make_shared<std::atomic<int>>(0);
  HttpPostQueue queue(
      [running, performed](const HttpPost&, const std::atomic<bool>& cancelled) {
        ++*performed;
        ++*running;
        while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        HttpResponse response;
        response.failure = platform::HttpFailure::kCancelled;
        return response;
      },
      main.Poster(), 1, 2);
  auto held = std::make_shared<int>(0);
  int completions = 0;
  for (int i = 0; i < 5; ++i) {
    HttpPost request = HttpPost::Form("https://example.org/upload" + std::to_string(i), {});
    request.unrepeatable = true;
    queue.Enqueue(std::move(request), [&completions, held](HttpResponse) { ++completions; });
  }
  ASSERT_TRUE(main.RunUntil([&] { return running->load() >= 2; }, 60.0)) << "the two lanes did not both start";
  EXPECT_TRUE(queue.EndAll(std::chrono::minutes(1)));
  EXPECT_EQ(held.use_count(), 1) << "a completion of a request waiting for a lane is still held";
  WaitForWorkers();
  EXPECT_EQ(performed->load(), 2) << "a request waiting for a lane was sent after the end";
  EXPECT_EQ(main.Pending(), 0u);
  EXPECT_EQ(completions, 0);
}

// A request abandoned before its turn is never performed; the one under way is told through its flag;
// both complete with kCancelled and the queue goes on with the next.
TEST(HttpPostQueue, AnAbandonedRequestIsNotPerformedAndTheNextGoesOn) {
  fixture::MainQueue main;
  auto started = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> performed_urls;  // written by the worker, read after the completions
  std::vector<std::string> heard;
  {
    HttpPostQueue queue(
        [started, &performed_urls](const HttpPost& request, const std::atomic<bool>&) {
          performed_urls.push_back(request.url);
          HttpResponse response;
          if (request.url.ends_with("slow")) {
            *started = true;
            while (!request.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            response.failure = platform::HttpFailure::kCancelled;
            return response;
          }
          return Echo(request, *started);
        },
        main.Poster());
    auto post = [&](const std::string& url, platform::HttpCancelFlag cancel) {
      HttpPost request = HttpPost::Form(url, {});
      request.cancel = std::move(cancel);
      queue.Enqueue(std::move(request), [&heard, url](HttpResponse response) {
        heard.push_back(url + " " + std::string(platform::HttpFailureText(response.failure)));
      });
    };
    const platform::HttpCancelFlag slow = platform::MakeHttpCancelFlag();
    const platform::HttpCancelFlag queued = platform::MakeHttpCancelFlag();
    post("https://example.org/slow", slow);
    post("https://example.org/queued", queued);
    post("https://example.org/next", nullptr);
    while (!*started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    queued->store(true);
    slow->store(true);
    ASSERT_TRUE(main.RunUntil([&] { return heard.size() == 3; }));
  }
  WaitForWorkers();
  EXPECT_EQ(heard, (std::vector<std::string>{"https://example.org/slow cancelled", "https://example.org/queued cancelled",
                                             "https://example.org/next "}));
  EXPECT_EQ(performed_urls, (std::vector<std::string>{"https://example.org/slow", "https://example.org/next"}));
}

// With two lanes a request that waits long holds up none of the others; with one it holds up all.
TEST(HttpPostQueue, ARequestWaitingInOneLaneHoldsUpNoneInTheOther) {
  for (const size_t lanes : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(lanes);
    fixture::MainQueue main;
    auto release = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::string> done;
    {
      HttpPostQueue queue(
          [release](const HttpPost& request, const std::atomic<bool>& cancelled) {
            if (request.url.ends_with("hold"))
              while (!release->load() && !cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return Echo(request, cancelled);
          },
          main.Poster(), lanes);
      for (const char* name : {"hold", "a", "b", "c"})
        queue.Enqueue(HttpPost::Form(std::string("https://example.org/") + name, {}),
                      [&done](HttpResponse response) { done.push_back(response.body); });
      if (lanes == 2) {
        ASSERT_TRUE(main.RunUntil([&] { return done.size() == 3; })) << "the others waited behind the held one";
        EXPECT_EQ(done, (std::vector<std::string>{"https://example.org/a", "https://example.org/b",
                                                  "https://example.org/c"}));
      } else {
        // Nothing can come before the held request ends: let it go, then everything comes in order.
        EXPECT_TRUE(done.empty());
      }
      release->store(true);
      ASSERT_TRUE(main.RunUntil([&] { return done.size() == 4; }));
      if (lanes == 1) {
        EXPECT_EQ(done.front(), "https://example.org/hold");
      }
    }
    WaitForWorkers();
  }
}

// Requests that cannot be taken back have lanes of their own: with more of them waiting for their answers
// than they have lanes, the other requests, enqueued after them all, still start and complete at once; the
// first ones enqueued take the lanes, and never more run at a time than there are lanes.
TEST(HttpPostQueue, UnrepeatableRequestsWaitingForAnswersHoldUpNoOtherRequest) {
  fixture::MainQueue main;
  struct Shared {
    std::atomic<bool> release{false};
    std::mutex mutex;
    std::vector<std::string> started;  // the held requests, in the order they started
    int running = 0;
    int most_running = 0;
  };
  auto shared = std::make_shared<Shared>();
  std::vector<std::string> done;
  {
    HttpPostQueue queue(
        [shared](const HttpPost& request, const std::atomic<bool>& cancelled) {
          if (request.unrepeatable) {
            {
              std::lock_guard<std::mutex> lock(shared->mutex);
              shared->started.push_back(request.url);
              shared->most_running = std::max(shared->most_running, ++shared->running);
            }
            while (!shared->release.load() && !cancelled.load())
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(shared->mutex);
            --shared->running;
          }
          return Echo(request, cancelled);
        },
        main.Poster(), 1, 2);
    const auto enqueue = [&](const std::string& name, bool unrepeatable) {
      HttpPost request = HttpPost::Form("https://example.org/" + name, {});
      request.unrepeatable = unrepeatable;
      queue.Enqueue(std::move(request), [&done](HttpResponse response) { done.push_back(response.body); });
    };
    for (int i = 0; i < 5; ++i) enqueue("post" + std::to_string(i), true);
    for (const char* name : {"a", "b", "c"}) enqueue(name, false);
    ASSERT_TRUE(main.RunUntil([&] { return done.size() == 3; })) << "the queries waited behind the posts";
    EXPECT_EQ(done, (std::vector<std::string>{"https://example.org/a", "https://example.org/b",
                                              "https://example.org/c"}));
    // Their lanes' threads may start after the queries are done.
    ASSERT_TRUE(main.RunUntil([&] {
      std::lock_guard<std::mutex> lock(shared->mutex);
      return shared->started.size() >= 2;
    })) << "the posts did not take their two lanes";
    {
      // The first two in their lanes, the others waiting for a lane.
      std::lock_guard<std::mutex> lock(shared->mutex);
      std::vector<std::string> started = shared->started;
      std::sort(started.begin(), started.end());
      EXPECT_EQ(started, (std::vector<std::string>{"https://example.org/post0", "https://example.org/post1"}));
      EXPECT_EQ(shared->running, 2);
    }
    shared->release.store(true);
    ASSERT_TRUE(main.RunUntil([&] { return done.size() == 8; }));
  }
  WaitForWorkers();
  std::sort(shared->started.begin(), shared->started.end());
  EXPECT_EQ(shared->started, (std::vector<std::string>{"https://example.org/post0", "https://example.org/post1",
                                                       "https://example.org/post2", "https://example.org/post3",
                                                       "https://example.org/post4"}));
  EXPECT_EQ(shared->most_running, 2);
}

TEST(HttpPostQueue, AThrowingTransportBecomesAFailedReply) {
  fixture::MainQueue main;
  std::optional<HttpResponse> reply;
  {
    HttpPostQueue queue([](const HttpPost&, const std::atomic<bool>&) -> HttpResponse { throw std::bad_alloc(); },
                        main.Poster());
    queue.Enqueue(HttpPost::Form("https://example.org/", {}), [&reply](HttpResponse response) { reply = response; });
    ASSERT_TRUE(main.RunUntil([&] { return reply.has_value(); }));
  }
  EXPECT_EQ(reply->failure, platform::HttpFailure::kNetwork);
  WaitForWorkers();
}

}  // namespace
