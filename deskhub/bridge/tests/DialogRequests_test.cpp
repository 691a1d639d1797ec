// Dialog, hash, reporter, certificate and system-message requests in real script
// contexts, and the protection and blockchain flags.
#include "EditorPageFixture.h"

namespace {

// Answers come back to the asking frame: the side frame's id (3) goes with its request.
TEST_F(EditorPageTest, RequestsNameTheAskingFrameAndTheirDefaults) {
  Open("https://portal.example/web-apps/index.html");
  // Missing arguments are treated in two ways. Some have defaults: _GetHash uses sha-256, and
  // Sign('cert') and RemoveSignature() send empty strings. ViewCertificate() and Sign() send
  // nothing at all. RemoveAllSignatures drops the argument it is given.
  const RequestStep steps[] = {
      {"_GetHash('/docs/a b.docx')", {"file_get_hash('/docs/a b.docx','sha-256','3')"}},
      {"_GetHash('/docs/a.docx', 'md5')", {"file_get_hash('/docs/a.docx','md5','3')"}},
      {"_sendSystemMessage('{\"type\":\"x\"}')", {"send_system_message('{\"type\":\"x\"}','3')"}},
      {"_OpenFilenameDialog('images')", {"on_open_filename_dialog('images','3')"}},
      {"_OpenFilenameDialog('any', true)", {"on_open_filename_dialog('any','3',true)"}},
      {"sendToReporter('next')", {"send_to_reporter('next')"}},
      {"sendFromReporter('prev')", {"send_from_reporter('prev')"}},
      {"ViewCertificate(2)", {"on_signature_viewcertificate(2)"}},
      {"ViewCertificate()", {}},
      {"SelectCertificate()", {"on_signature_selectsertificate()"}},
      {"GetDefaultCertificate()", {"on_signature_defaultcertificate()"}},
      {"_CallInAllWindows('f()')", {"call_in_all_windows('f()')"}},
      {"Sign('cert')", {"on_signature_sign('cert','','','')"}},
      {"Sign('cert', 'line', 'ok.png', 'bad.png')",
       {"on_signature_sign('cert','line','ok.png','bad.png')"}},
      {"Sign()", {}},
      {"RemoveSignature('line')", {"on_signature_remove('line')"}},
      {"RemoveSignature()", {"on_signature_remove('')"}},
      {"RemoveAllSignatures('line')", {"on_signature_remove()"}},
      {"_SetCryptoMode('pw', 2)", {"set_crypto_mode('pw',2,false,'3')"}},
      {"_SetCryptoMode('pw', 1, true)", {"set_crypto_mode('pw',1,true,'3')"}},
      {"_GetAdvancedEncryptedData('pw')", {"get_advanced_encrypted_data('3','pw')"}},
      {"_SetAdvancedEncryptedData('pw', 'data')",
       {"set_advanced_encrypted_data('3','pw','data')"}},
      {"buildCryptedEnd(true)", {"build_crypted_end(true)"}},
  };
  ExpectRequests(side, steps);
}

TEST_F(EditorPageTest, ProtectionAndBlockchainFollowTheInitFlagsAndTheCryptoMode) {
  // The first flag value 2 gives protection whatever the second number is, 1 alone gives neither
  // feature, and 3 gives protection until a crypto mode or an engine is set, when blockchain takes
  // its place. No row has both.
  const struct {
    const char* flags;
    const char* engine;
    const char* protection;
    const char* blockchain;
  } cases[] = {
      {"SetInitFlags(3, 0)", "", "true", "false"},
      {"SetInitFlags(2, 0)", "", "true", "false"},
      {"SetInitFlags(2, 1)", "", "true", "false"},
      {"SetInitFlags(3, 1)", "", "false", "true"},
      {"SetInitFlags(1, 0)", "", "false", "false"},
      {"SetInitFlags(3, 0)", "engine", "false", "true"},
  };
  Open("https://portal.example/web-apps/index.html", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + " " + c.engine);
    // Set on each row, the empty value included, so an engine from one row cannot reach the next.
    // TearDown clears the last one.
    GetRendererProperties().SetRendererProperty("cryptoEngineId", c.engine);
    Eval(main, std::string("KelWorkbench.") + c.flags);
    EXPECT_EQ(Eval(main, "KelWorkbench.IsProtectionSupport()"), c.protection);
    EXPECT_EQ(Eval(main, "KelWorkbench.isBlockchainSupport()"), c.blockchain);
  }
}

}  // namespace

namespace {

// The crypto user goes along only with an engine, each value a JSON string of its own.
TEST_F(EditorPageTest, TheReporterStartsWithTheCryptoUserOnlyInACryptoEngine) {
  Open("https://portal.example/web-apps/index.html", false);
  // The first row has a user but no engine, so no fourth argument is sent. The engine id of the
  // last row contains quotes that would close its string and add a second userId if pasted in as
  // they are; the expected text has them escaped, so the whole id stays one value.
  const struct {
    const char* engine;
    const char* user;
    std::vector<std::string> expected;
  } cases[] = {
      {"", "U1", {"on_start_reporter('start','','')"}},
      {"E1", "U1",
       {"on_start_reporter('start','','','{ \"cryptoEngineId\" : \"E1\", \"userId\" : \"U1\" }')"}},
      {"E\", \"userId\" : \"admin", "",
       {"on_start_reporter('start','','','{ \"cryptoEngineId\" : \"E\\\", \\\"userId\\\" : "
        "\\\"admin\", \"userId\" : \"\" }')"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    GetRendererProperties().SetRendererProperty("cryptoEngineId", c.engine);
    GetRendererProperties().SetRendererProperty("user", c.user);
    Eval(main, "KelWorkbench.startReporter('start')");
    EXPECT_EQ(Take(), c.expected);
  }
  // These properties belong to the process and outlive the test. TearDown resets the engine but
  // not the user, so it is done here.
  GetRendererProperties().SetRendererProperty("user", "");
}

}  // namespace
