// Envelopes sent with WinHTTP to the native receiver (vt_report_receiver), the certificate checked
// against the system's store. Run by report_delivery_wine.sh, which starts the receivers and says
// where they are: VT_TEST_RECEIVER=PORT;DIR (answers 200) and VT_TEST_HANGING_RECEIVER=PORT;DIR
// (never answers).
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "os/tests/temp_tree.h"
#include "reporting/delivery.h"
#include "sample_report.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

struct Receiver {
  int port = 0;
  fs::path dir;
  fs::path certificate() const { return dir / "receiver.crt"; }
  fs::path request(int number) const {
    return dir / ("request-" + std::to_string(number) + ".txt");
  }
};

Receiver receiver_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr)
    return {};
  const std::string text = value;
  const auto separator = text.find(';');
  return {std::atoi(text.substr(0, separator).c_str()), fs::path(text.substr(separator + 1))};
}

std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The receiver's certificate in the current user's root store while alive.
class TrustedWhileAlive {
 public:
  explicit TrustedWhileAlive(const fs::path& pem_file) {
    const std::string pem = read_text(pem_file);
    DWORD size = 0;
    ::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                           nullptr, &size, nullptr, nullptr);
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                &size, nullptr, nullptr))
      return;
    store_ =
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store_ != nullptr)
      ::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    commit();  // Wine keeps a registry store's changes in memory until then
  }
  ~TrustedWhileAlive() {
    if (added_ != nullptr) {
      ::CertDeleteCertificateFromStore(added_);  // frees the context too
      commit();
    }
    if (store_ != nullptr)
      ::CertCloseStore(store_, 0);
  }
  TrustedWhileAlive(const TrustedWhileAlive&) = delete;
  TrustedWhileAlive& operator=(const TrustedWhileAlive&) = delete;

  bool trusted() const { return added_ != nullptr; }

 private:
  void commit() {
    if (store_ != nullptr)
      ::CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }

  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

// By name: Wine matches a certificate's DNS names only, not its IP addresses.
Dsn dsn_for(int port) {
  return parse_dsn("https://public42@localhost:" + std::to_string(port) + "/7").value();
}

class WinHttpDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(answering_.port, 0) << "run by report_delivery_wine.sh";
    ASSERT_NE(hanging_.port, 0) << "run by report_delivery_wine.sh";
    fs::create_directories(queue_dir_);
    ASSERT_FALSE(queue_.store("crash", testing::SAMPLE_CRASH_REPORT));
  }

  Receiver answering_ = receiver_from("VT_TEST_RECEIVER");
  Receiver hanging_ = receiver_from("VT_TEST_HANGING_RECEIVER");
  vt::os::testing::TempTree tree_;
  fs::path queue_dir_ = tree_.path() / "reports";
  ReportQueue queue_{queue_dir_};
};

TEST_F(WinHttpDelivery, RefusesAServerTheSystemStoreDoesNotVouchFor) {
  const Dsn dsn = dsn_for(answering_.port);
  auto client = make_envelope_client(dsn, "", REPORT_SHUTDOWN_TIME);
  EXPECT_EQ(deliver_pending(queue_, dsn, *client), 0U);
  const auto pending = queue_.pending();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending.front().failed_attempts, 1);
  EXPECT_FALSE(fs::exists(answering_.request(1)));

  const auto answer = client->post("{}");
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(), HasSubstr("TLS"));
}

TEST_F(WinHttpDelivery, SendsToATrustedServerAndRemovesTheReport) {
  const TrustedWhileAlive trust(answering_.certificate());
  ASSERT_TRUE(trust.trusted());
  const Dsn dsn = dsn_for(answering_.port);
  auto client = make_envelope_client(dsn, "", REPORT_SHUTDOWN_TIME);
  EXPECT_EQ(deliver_pending(queue_, dsn, *client), 1U);
  EXPECT_TRUE(queue_.pending().empty());

  const std::string request = read_text(answering_.request(1));
  EXPECT_EQ(request.substr(0, request.find('\n')), "/api/7/envelope/");
  EXPECT_THAT(request, HasSubstr("\nContent-Type: application/x-sentry-envelope\n"));
  EXPECT_THAT(request, HasSubstr("sentry_key=public42"));
  EXPECT_THAT(request, HasSubstr("\"release\":\"vt-cef@1.2.3-abc\""));
}

// Windows cancels the post under way when its handle is closed; Wine finishes the receive first,
// so there the post ends at its timeout. Either way finishing is bounded and the report stays.
TEST_F(WinHttpDelivery, FinishingDoesNotWaitForAServiceThatHangs) {
  const TrustedWhileAlive trust(hanging_.certificate());
  ASSERT_TRUE(trust.trusted());
  const Dsn dsn = dsn_for(hanging_.port);
  Delivery delivery(queue_, dsn, make_envelope_client(dsn, "", REPORT_SHUTDOWN_TIME));
  delivery.start();
  while (!fs::exists(hanging_.request(1)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  delivery.finish_within(std::chrono::milliseconds(0));
  const auto pending = queue_.pending();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending.front().failed_attempts, 1);
}

}  // namespace
}  // namespace vt::platform
