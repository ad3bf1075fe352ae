// The stored login: its private file, resuming until it expires, log-out, and who hears of what.
#include "platform/facebook/facebook_sessions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/tests/scoped_fixtures.h"

namespace platform {
namespace {

TEST(FacebookSessionStoreTest, TheStoredLoginIsPrivateResumesUntilItExpiresAndGoesAtLogOut) {
  fixture::TempDir folder;
  const std::filesystem::path file = std::filesystem::path(folder.path()) / kFacebookSessionFileName;
  auto session = std::make_shared<FacebookSession>("key", "secret");
  // All parts work on one FacebookSession and one file path, so the test can wipe the session in
  // memory and see what the file alone brings back.
  FacebookSessions sessions(session, FacebookSessionStore(file), true, {});
  struct Heard : FacebookSessionDelegate {
    std::string log;
    void fbDidLogin() override { log += "in,"; }
    void fbDidLogout() override { log += "out,"; }
  };
  auto shared_delegate = std::make_shared<Heard>();
  sessions.makeSession(shared_delegate);
  auto later = std::make_shared<Heard>();
  sessions.makeSession(later);  // only the first joins the shared session

  EXPECT_FALSE(sessions.resume(nullptr, 1000));
  // The expiry of 2000 is tried from both sides below: resuming at 1000 succeeds, at 2000 it
  // fails.
  sessions.didLogin(77, "secret-session", 2000);
  struct stat info{};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(shared_delegate->log, "in,");
  EXPECT_EQ(later->log, "");

  // Emptied first, so the uid and key checked after resume can only come from the file.
  session->clearLogin();
  Heard resumer;
  EXPECT_TRUE(sessions.resume(&resumer, 1000));
  EXPECT_EQ(resumer.log, "in,") << "told before the answer";
  EXPECT_EQ(session->uid(), 77u);
  EXPECT_EQ(session->sessionKey(), "secret-session");

  session->clearLogin();
  // The expiry second itself counts as expired, and the refused resume also deletes the file.
  EXPECT_FALSE(sessions.resume(nullptr, 2000)) << "expired";
  EXPECT_FALSE(std::filesystem::exists(file));

  sessions.didLogin(77, "k2", 0);
  sessions.logout();
  EXPECT_FALSE(std::filesystem::exists(file));
  // One "in," for each didLogin and "out," for logout; the resume in between told only the
  // delegate passed to it.
  EXPECT_EQ(shared_delegate->log, "in,in,out,");

  FacebookSessions off(session, FacebookSessionStore(file), false, {});
  // Puts a login in the file again, so the refusal below comes from the false flag and not from a
  // missing file.
  sessions.didLogin(77, "k3", 0);
  EXPECT_FALSE(off.resume(nullptr, 0)) << "no endpoint, no login";
}

}  // namespace
}  // namespace platform
