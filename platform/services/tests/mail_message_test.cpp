// Mail messages as files: read back by an independent reader, with the body, the attachments and the
// headers as given, and nothing from a subject or a file name able to start a header of its own.
#include "platform/services/mail_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/tests/mime_reader.h"

namespace {

std::vector<uint8_t> Bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  // Gives 7, 138, 13 and so on. As 131 is odd, any 256 bytes in a row hold every byte value once,
  // including zero, CR and LF, which would show up an attachment treated as text.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
  return bytes;
}

TEST(MailMessage, AMessageReadsBackWithItsBodyAndAttachment) {
  platform::MailMessage message;
  message.to = {"friend@example.org"};
  message.subject = "Have a look at this!";
  message.html_body = "<b>Hello</b> there";
  message.attachments.push_back({"MyPhoto.jpg", "image/jpeg", Bytes(1000)});
  // The time is in seconds since 1970 and falls late in 2023, far enough from the year's end that
  // the year checked below holds in any time zone.
  const std::string text = platform::ComposeMimeMessage(message, 1'700'000'000);

  EXPECT_TRUE(mime_test::LinesAreWellFormed(text));
  const mime_test::Entity mail = mime_test::Parse(text);
  EXPECT_EQ(mail.Header("mime-version"), "1.0");
  EXPECT_EQ(mail.Header("to"), "friend@example.org");
  EXPECT_EQ(mail.Header("subject"), "Have a look at this!");
  EXPECT_NE(mail.Header("date").find("2023"), std::string::npos);
  EXPECT_EQ(mail.Type(), "multipart/mixed");
  ASSERT_EQ(mail.parts.size(), 2u);
  EXPECT_EQ(mail.parts[0].Type(), "text/html");
  EXPECT_EQ(mail.parts[0].Parameter("content-type", "charset"), "utf-8");
  // The composer wraps the given fragment in html and body tags; an empty body still gets the
  // wrapper, as the next test shows.
  EXPECT_EQ(mail.parts[0].Decoded(), "<html><body><b>Hello</b> there</body></html>");
  const mime_test::Entity& photo = mail.parts[1];
  EXPECT_EQ(photo.Type(), "image/jpeg");
  EXPECT_EQ(photo.Parameter("content-disposition", "filename"), "MyPhoto.jpg");
  EXPECT_EQ(photo.Header("content-disposition").rfind("attachment;", 0), 0u);
  const std::string decoded = photo.Decoded();
  EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), Bytes(1000));
}

TEST(MailMessage, NoRecipientNoBodyAndEveryPaddingLength) {
  // Sizes 1, 2 and 3 need two, one and no padding characters. 57 bytes make exactly 76 base64
  // characters, a full MIME line, and 58 spill over onto a second.
  for (size_t size : {0u, 1u, 2u, 3u, 57u, 58u}) {
    platform::MailMessage message;
    message.attachments.push_back({"a.bin", "application/octet-stream", Bytes(size)});
    const std::string text = platform::ComposeMimeMessage(message, 0);
    const mime_test::Entity mail = mime_test::Parse(text);
    EXPECT_EQ(mail.Header("to"), "") << size;
    EXPECT_EQ(mail.parts.at(0).Decoded(), "<html><body></body></html>");
    const std::string decoded = mail.parts.at(1).Decoded();
    EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), Bytes(size)) << size;
  }
  EXPECT_EQ(platform::Base64Encode(std::vector<uint8_t>{'M', 'a', 'n'}), "TWFu");
  EXPECT_EQ(platform::Base64Encode(std::vector<uint8_t>{'M', 'a'}), "TWE=");
  EXPECT_EQ(platform::Base64Encode(std::vector<uint8_t>{'M'}), "TQ==");
}

TEST(MailMessage, ASubjectCannotStartAHeaderAndLongOnesAreFolded) {
  platform::MailMessage message;
  message.subject = "Hi\r\nBcc: victim@example.org";
  std::string text = platform::ComposeMimeMessage(message, 0);
  mime_test::Entity mail = mime_test::Parse(text);
  // Parse stores header names in lower case, so a line break that got through would show up here
  // as "bcc".
  EXPECT_EQ(mail.headers.count("bcc"), 0u);
  // The line break is not stripped or refused: it travels inside the encoded text and comes back
  // unchanged.
  EXPECT_EQ(mime_test::DecodeWords(mail.Header("subject")), message.subject);

  message.subject = "Schöne Grüße — ";
  // Each round adds 24 bytes in UTF-8, for 164 in all. That is 220 characters of base64, too many
  // for one line of 78, so the header must fold.
  for (int i = 0; i < 6; ++i) message.subject += "ein Gemälde für dich, ";
  text = platform::ComposeMimeMessage(message, 0);
  EXPECT_TRUE(mime_test::LinesAreWellFormed(text));
  mail = mime_test::Parse(text);
  EXPECT_EQ(mime_test::DecodeWords(mail.Header("subject")), message.subject);
}

TEST(MailMessage, BadAddressesNamesAndTypesAreRefused) {
  const auto refused = [](platform::MailMessage const& message) {
    EXPECT_THROW(platform::ComposeMimeMessage(message, 0), platform::MailError);
  };
  platform::MailMessage bad_to;
  bad_to.to = {"a@example.org\r\nBcc: b@example.org"};
  refused(bad_to);
  for (const char* name : {"", "../x.jpg", "a\"b.jpg", "line\nbreak.jpg", ".."}) {
    platform::MailMessage message;
    // Everything but the name is acceptable, since the tests above compose messages with no
    // recipient and with an empty attachment. A refusal can therefore come only from the name.
    message.attachments.push_back({name, "image/jpeg", {}});
    refused(message);
  }
  // Parameters are refused as well as line breaks: the type must be a bare type/subtype pair.
  for (const char* type : {"", "image", "image/jpeg\r\nX: y", "image/jpeg; x=\"y\""}) {
    platform::MailMessage message;
    message.attachments.push_back({"a.jpg", type, {}});
    refused(message);
  }
}

}  // namespace
