// The POST worker with a stand-in transport: order, main-thread completions, shutdown. These tests run
// under ThreadSanitizer too (they use no curl).
#include "platform/services/http_post_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/services/tests/service_fixtures.h"

namespace {

using platform::HttpPost;
using platform::HttpPostQueue;
using platform::HttpResponse;

// Runs the POST queue on callables in place of a network: the transport works off the main thread,
// and its reply travels through the main queue's poster to a completion that runs while the test
// pumps RunUntil. Echo returns the URL as the body, so a completion can be matched to its request.
// Each test declares the main queue before the POST queue, so the POST queue is destroyed first.
HttpResponse Echo(const HttpPost& request, const std::atomic<bool>&) {
  HttpResponse response;
  response.status = 200;
  response.body = request.url;
  return response;
}

TEST(HttpPostQueue, CompletionsRunOnTheMainThreadInOrder) {
  fixture::MainQueue main;
  std::vector<std::string> done;
  std::vector<std::thread::id> threads;
  // Atomic because the transport increments it off the main thread; the two vectors need no lock,
  // as completions touch them on the main thread.
  std::atomic<int> performed_off_main{0};
  const std::thread::id main_thread = std::this_thread::get_id();
  HttpPostQueue queue(
      [&](const HttpPost& request, const std::atomic<bool>& cancelled) {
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

TEST(HttpPostQueue, RequestsFromSeveralThreadsAllComplete) {
  fixture::MainQueue main;
  // A plain int is enough although four threads enqueue, because the increments happen in
  // completions on the main thread.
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
    // 4 senders times 25 requests make 100. This wait stays inside the block because destroying
    // the queue drops requests still waiting.
    ASSERT_TRUE(main.RunUntil([&] { return completed == 100; }));
  }
}

TEST(HttpPostQueue, ShutdownCancelsTheRunningRequestAndDropsTheRest) {
  fixture::MainQueue main;
  std::atomic<bool> started{false};
  std::atomic<bool> saw_cancel{false};
  std::atomic<int> performed{0};
  int completions = 0;
  {
    HttpPostQueue queue(
        [&](const HttpPost&, const std::atomic<bool>& cancelled) {
          ++performed;
          // Lets the main thread leave the block only once a request is running; otherwise
          // shutdown could come first and the transport might never be called.
          started = true;
          while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          saw_cancel = true;
          HttpResponse response;
          response.failure = platform::HttpFailure::kCancelled;
          return response;
        },
        main.Poster());
    for (int i = 0; i < 3; ++i) queue.Enqueue(HttpPost::Form("https://example.org/", {}), [&](HttpResponse) { ++completions; });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // the destructor waits for the worker
  EXPECT_TRUE(saw_cancel);
  EXPECT_EQ(performed.load(), 1);
  // The main queue is not pumped in this test, so a completion handed on would show up here as
  // pending, not in the completions count.
  EXPECT_EQ(main.Pending(), 0u);  // nothing was handed on
  EXPECT_EQ(completions, 0);
}

}  // namespace
