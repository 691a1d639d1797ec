// The printing and presentation-reporter requests, sent by pages in real renderers.
#include "CefView_p.h"
#include "tests/PageRequestHarness.h"
#include "tests/SheetContext.h"

#include <pictor/NullRenderer.h>
#include <tessel/Base64.h>

#include "DrawingCommandWriter.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;
using kel_test::PageRequestHarness;
using kel_test::RecordOf;

namespace {

// Sends the printing and presentation-reporter requests from pages in real renderers and checks
// the host events, the stored print data and the messages between a view and its reporter. The
// rows share one test body, and those that need a running print job or a reporter first call
// StartPrint or StartReporter in their prepare step. A print job goes in a fixed order:
// print_start announces the page count, print_page fills in pages by index, and print_end reports
// the totals. The tests on RequestsPrintingRules cover counts, limits, repeated requests and what
// a portal's page may make the core open.
class RequestsPrinting;

typedef kel_test::RequestRow<RequestsPrinting> PrintRow;

class RequestsPrinting : public PageRequestHarness, public ::testing::WithParamInterface<PrintRow> {
 public:
  // The page announces four pages of a portal document, page 2 current.
  void StartPrint(CCefView* view) {
    // Rows that call this rely on its numbers: four pages, with page 2 current.
    Send(view, "", "print_start",
         {PageArg::Text("images/"), PageArg::Int(4), PageArg::Text("https://portal.example/doc/"),
          PageArg::Text("themes/"), PageArg::Int(2)});
    // Drops the events of the announcement, so that a row then waits for its own event and not for
    // this one.
    TakeEvents();
  }
  // A reporter view for the request's own view, made from the 7019 record.
  CCefView* StartReporter(CCefView* view) {
    Send(view, "", "on_start_reporter",
         {PageArg::Text("file:///reporter"), PageArg::Text(""), PageArg::Text("5.2")});
    HostEvent event = WaitEvent(MenuEventType::StartReporter);
    auto* record = RecordOf<CKelReporterCreate>(event);
    // A null result means that the event did not come or that no view was made from it, and
    // callers have to allow for that.
    return record ? OpenReporterView(record->get_Data()) : nullptr;
  }
};

// The fields are name, prepare step, expected event and check, with 0 for a request that raises no
// host event.
const PrintRow kRows[] = {
    {"print_start",
     [](RequestsPrinting& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // The folder is given without a closing slash. The image base must come out with one, and
       // it must replace the "images/" that the page sends.
       t.PrivateOf(view)->m_sRecoveryFolder = L"/docs/recover/one";
       return std::vector<PageArg>{PageArg::Text("images/"), PageArg::Int(4),
                                   PageArg::Text("https://portal.example/doc/index.html"),
                                   PageArg::Text("themes/"), PageArg::Int(2)};
     },
     MenuEventType::PrintStart,
     [](RequestsPrinting& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelTypeId>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       const CPrintData& print = t.PrivateOf(view)->m_oPrintData;
       EXPECT_EQ(print.m_arPages.size(), 4u);
       EXPECT_EQ(print.m_nCurrentPage, 2);
       EXPECT_EQ(print.m_sImageBase, "/docs/recover/one/") << "a local document's own folder";
       EXPECT_EQ(print.m_sDocumentUrl, "https://portal.example/doc/index.html");
       EXPECT_EQ(print.m_sThemesBase, "themes/");
     }},
    {"print_page",
     [](RequestsPrinting& t, CCefView* view) {
       // A page can be stored only under an index that was announced, so the job has to be started
       // first.
       t.StartPrint(view);
       return std::vector<PageArg>{PageArg::Text("QUJD"), PageArg::Int(3), PageArg::Double(210),
                                   PageArg::Double(297.5)};
     },
     MenuEventType::PrintProgress,
     [](RequestsPrinting& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelPrintProgress>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       // Progress counts from the zero-based index: (3 + 1) * 100 / 4 = 100.
       EXPECT_EQ(record->get_Progress(), 100);
       const CPrintPageRecord& page = t.PrivateOf(view)->m_oPrintData.m_arPages.at(3);
       // The commands are kept as the text the page sent, still encoded.
       EXPECT_EQ(page.Commands, "QUJD");
       EXPECT_EQ(page.Width, 210);
       EXPECT_EQ(page.Height, 297.5);
     }},
    {"print_end",
     [](RequestsPrinting& t, CCefView* view) {
       // Called before the lock is taken, because it sends a request whose handler may need
       // m_lock. The page count and current page checked below come from here.
       t.StartPrint(view);
       {
         std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
         t.PrivateOf(view)->m_sPrintOptions = "{\"copies\":2}";
       }
       // Starts from a value other than the expected one, so that the 0 found afterwards must have
       // been written by the request.
       t.Manager().printPageFitMode = 2;
       return std::vector<PageArg>{PageArg::Int(1)};
     },
     MenuEventType::PrintEnd,
     [](RequestsPrinting& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelPrintEnd>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), view->GetId());
       EXPECT_EQ(record->get_PagesCount(), 4);
       EXPECT_EQ(record->get_CurrentPage(), 2);
       EXPECT_EQ(record->get_Options(), L"{\"copies\":2}");
       EXPECT_EQ(t.Manager().printPageFitMode, 0);
     }},
    {"print",
     [](RequestsPrinting&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("{\"pages\":\"1-2\"}")};
     },
     0,
     [](RequestsPrinting& t, CCefView* view, const HostEvent&) {
       // The request has two effects: the options are kept in the view for the end of the job, and
       // the page is told to print.
       EXPECT_EQ(t.PrivateOf(view)->m_sPrintOptions, "{\"pages\":\"1-2\"}");
       EXPECT_NE(t.Received(view).find("[\"print\""), std::string::npos)
           << "the view starts the page's own printing";
     }},
    {"on_start_reporter",
     [](RequestsPrinting&, CCefView*) {
       return std::vector<PageArg>{PageArg::Text("file:///editor/index.html"),
                                   PageArg::Text("/docs/recover/one"), PageArg::Text("5.2.3"),
                                   PageArg::Text("{\"engine\":1}")};
     },
     MenuEventType::StartReporter,
     [](RequestsPrinting& t, CCefView* view, const HostEvent& event) {
       auto* record = RecordOf<CKelReporterCreate>(event);
       ASSERT_NE(record, nullptr);
       // Left to the core, which frees it: this host makes no reporter.
       const CKelReporterData* data = record->get_Data();
       ASSERT_NE(data, nullptr);
       EXPECT_EQ(data->ReporterId, t.PrivateOf(view)->m_nReporterId);
       // The reporter's id is handed out when the event is raised, before any reporter view
       // exists, and comes after that of the view that asked.
       EXPECT_GT(data->ReporterId, view->GetId());
       EXPECT_EQ(data->ParentId, view->GetId());
       EXPECT_EQ(data->Url, L"file:///editor/index.html");
       EXPECT_EQ(data->LocalRecoverFolder, L"/docs/recover/one");
       EXPECT_EQ(data->Version, "5.2.3");
       EXPECT_EQ(data->CryptoInfo, "{\"engine\":1}");
     }},
    {"on_end_reporter",
     [](RequestsPrinting& t, CCefView* view) {
       std::lock_guard<std::mutex> guard(t.PrivateOf(view)->m_lock);
       // No reporter with this id is open. The event has to carry the id stored in the view, and
       // not the view's own.
       t.PrivateOf(view)->m_nReporterId = 77;
       return std::vector<PageArg>{};
     },
     MenuEventType::EndReporter,
     [](RequestsPrinting&, CCefView*, const HostEvent& event) {
       auto* record = RecordOf<CKelTypeId>(event);
       ASSERT_NE(record, nullptr);
       EXPECT_EQ(record->get_Id(), 77);
     }},
    {"send_to_reporter",
     [](RequestsPrinting& t, CCefView* view) {
       // Empties the new reporter's messages, so that the check finds what this request delivered.
       t.Received(t.StartReporter(view));
       return std::vector<PageArg>{PageArg::Text("slide 3")};
     },
     0,
     [](RequestsPrinting& t, CCefView* view, const HostEvent&) {
       CCefView* reporter = t.Manager().GetViewById(t.PrivateOf(view)->m_nReporterId);
       ASSERT_NE(reporter, nullptr);
       EXPECT_NE(t.Received(reporter).find("[\"to_reporter_message\",\"slide 3\"]"),
                 std::string::npos);
     }},
    {"send_from_reporter", nullptr, 0, nullptr},  // sent by the reporter: see below
};

TEST_P(RequestsPrinting, RequestReachesTheHostOrThePage) {
  const PrintRow& row = GetParam();
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  std::vector<PageArg> args = row.prepare ? row.prepare(*this, view) : std::vector<PageArg>{};
  CCefView* sender = nullptr;
  // This request has to come from the reporter and not from the view, so the sender is made here
  // and its row has neither a prepare step nor a check. What the parent view received is tested at
  // the end.
  if (std::string(row.name) == "send_from_reporter") {
    sender = StartReporter(view);
    ASSERT_NE(sender, nullptr);
    args = {PageArg::Text("next")};
  }
  // Emptied after the prepare step, since starting a print job or a reporter may itself send
  // messages to the page.
  Received(view);
  // The sender stays null for the other rows.
  HostEvent event = SendExpecting(view, row.name, args, row.event, sender);
  if (row.check && (event || !row.event)) row.check(*this, view, event);
  if (sender) {
    EXPECT_NE(Received(view).find("[\"from_reporter_message\",\"next\"]"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RequestsPrinting, ::testing::ValuesIn(kRows),
                         kel_test::RequestRowName());

class RequestsPrintingRules : public PageRequestHarness {};

// Progress is (index + 1) * 100 / announced in whole numbers and is not capped: index 4 of 4 gives
// 125 although that page is not stored. Index -1 gives 0, and so does a count of zero or less.
// With 100000 announced, the first page is stored while its share still rounds down to 0.
TEST_F(RequestsPrintingRules, ProgressCountsAnnouncedPagesAndIgnoresOthers) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  struct Case {
    int announced, index, percent;
    bool stored;
  } cases[] = {{4, 0, 25, true},  {4, 3, 100, true}, {4, 4, 125, false},
               {4, -1, 0, false}, {0, 0, 0, false},  {-5, 0, 0, false},
               // A count no document has prepares nothing instead of ~100 GB.
               {2147483647, 0, 0, false}, {100001, 0, 0, false}, {100000, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.announced) + "/" + std::to_string(c.index));
    // An empty run first: a new run keeps the pages it does not cut off.
    Send(view, "", "print_start",
         {PageArg::Text(""), PageArg::Int(0), PageArg::Text(""), PageArg::Text(""),
          PageArg::Int(0)});
    Send(view, "", "print_start",
         {PageArg::Text(""), PageArg::Int(c.announced), PageArg::Text(""), PageArg::Text(""),
          PageArg::Int(0)});
    // Width and height are left out here; a page with just commands and an index is still
    // accepted.
    Send(view, "", "print_page", {PageArg::Text("QQ=="), PageArg::Int(c.index)});
    // The event comes even when the page is refused, so its arrival alone does not show that
    // anything was stored.
    HostEvent event = WaitEvent(MenuEventType::PrintProgress);
    auto* record = RecordOf<CKelPrintProgress>(event);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->get_Progress(), c.percent);
    const auto& pages = PrivateOf(view)->m_oPrintData.m_arPages;
    bool stored = false;
    for (const CPrintPageRecord& page : pages) stored = stored || page.Commands == "QQ==";
    EXPECT_EQ(stored, c.stored);
    // Otherwise the next case could pick up this one's progress event.
    TakeEvents();
  }
}

TEST_F(RequestsPrintingRules, FitModeFollowsTheLastPrintEnd) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  struct Case {
    std::vector<PageArg> args;
    // The expected values alternate between 0 and 2, so that each send must change the mode left
    // by the one before. A missing argument counts like 0 and gives 2.
    int fitMode;
  } cases[] = {{{PageArg::Int(1)}, 0}, {{}, 2}, {{PageArg::Int(1)}, 0}, {{PageArg::Int(0)}, 2}};
  for (const Case& c : cases) {
    Send(view, "", "print_end", c.args);
    EXPECT_EQ(Manager().printPageFitMode, c.fitMode);
  }
  TakeEvents();
}

TEST_F(RequestsPrintingRules, PrintWithTwoArgumentsClearsTheOptions) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  Send(view, "", "print", {PageArg::Text("{\"a\":1}")});
  // The first call fills the options so that this one has something to clear.
  Send(view, "", "print", {PageArg::Text("{\"a\":1}"), PageArg::Text("x")});
  EXPECT_EQ(PrivateOf(view)->m_sPrintOptions, "");
}

TEST_F(RequestsPrintingRules, AReporterOfAPortalOpensNoLocalFolder) {
  const std::wstring portal = PortalUrl("/presentation");
  CCefView* view = OpenView(kEditorView, portal);
  ASSERT_NE(view, nullptr);
  // The page's own address is on the portal, so the folder it names must be dropped, while the url
  // text is taken as it stands.
  Send(view, "", "on_start_reporter",
       {PageArg::Text("x"), PageArg::Text("/home/user/secret"), PageArg::Text("5.2")});
  HostEvent event = WaitEvent(MenuEventType::StartReporter);
  auto* record = RecordOf<CKelReporterCreate>(event);
  ASSERT_NE(record, nullptr);
  const CKelReporterData* data = record->get_Data();
  EXPECT_EQ(data->LocalRecoverFolder, L"") << "only the core's own pages name one";
  EXPECT_EQ(data->Url, L"x");
}

// A host may act on StartReporter late, after the page asked again and again: the data of
// every event it got stays valid until it makes the reporter, the page's asks past the
// kept ones raise nothing (its reporter id stays the last one raised), and a second
// creation from the same data is refused without a read.
TEST_F(RequestsPrintingRules, ReporterDataStaysValidWhileThePageAsksAgain) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  // Six requests numbered u0 to u5, so that the url shows which request a record came from.
  for (int i = 0; i < 6; ++i)
    Send(view, "", "on_start_reporter",
         {PageArg::Text("u" + std::to_string(i)), PageArg::Text(""), PageArg::Text("5.2")});
  std::vector<HostEvent> events;
  for (const HostEvent& event : TakeEvents())
    if (event->GetType() == MenuEventType::StartReporter) events.push_back(event);
  ASSERT_FALSE(events.empty());
  CKelReporterData* first = RecordOf<CKelReporterCreate>(events.front())->get_Data();
  // Read after the later requests: the first record must still hold its own text.
  EXPECT_EQ(first->Url, L"u0");
  EXPECT_EQ(events.size(), kMaxPendingReporters);
  EXPECT_EQ(PrivateOf(view)->m_nReporterId,
            RecordOf<CKelReporterCreate>(events.back())->get_Data()->ReporterId);
  // Copied now, because making the reporter uses up the data and the pointer must not be read
  // afterwards.
  const int reporterId = first->ReporterId;
  CCefView* reporter = OpenReporterView(first);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(reporter->GetId(), reporterId);
  EXPECT_EQ(Manager().CreateCefPresentationReporter(nullptr, first), nullptr) << "made already";
}

// A page decides how long its reporter texts are: texts past their limit are refused
// before anything is kept for the host.
TEST_F(RequestsPrintingRules, ReporterTextsPastTheirLimitAreRefused) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  // 1 << 20 is 1048576 characters, sixteen times the 64 * 1024 accepted at the end of this test.
  const std::string big(1 << 20, 'u');
  // Each round makes one of the four texts huge and keeps the others short, so every argument is
  // shown to have a limit of its own.
  for (int i = 0; i < 4; ++i) {
    std::vector<PageArg> args = {PageArg::Text("u"), PageArg::Text(""), PageArg::Text("5.2"),
                                 PageArg::Text("{}")};
    args[i] = PageArg::Text(big);
    Send(view, "", "on_start_reporter", args);
  }
  // One wait covers the four sends, as an event from any of them would fail the test.
  EXPECT_EQ(WaitEvent(MenuEventType::StartReporter, 500), nullptr) << "no event for a huge text";
  // The accepted text goes last: an event from it cannot be mistaken for one of the refused
  // requests, since the wait above has already come up empty.
  Send(view, "", "on_start_reporter", {PageArg::Text(std::string(64 * 1024, 'u')),
                                       PageArg::Text(""), PageArg::Text("5.2")});
  EXPECT_NE(WaitEvent(MenuEventType::StartReporter), nullptr) << "a text at the limit is taken";
}

}  // namespace

// A renderer that keeps the picture files it is asked to draw.
struct PictureRenderer : CNullRenderer {
  std::vector<std::wstring> pictures;
  // Notes the path and returns 0 without opening the file, so a picture handed to this renderer
  // cannot itself block the test.
  long DrawImageFromFile(const std::wstring& path, const double&, const double&, const double&,
                         const double&, const unsigned char&) override {
    pictures.push_back(path);
    return 0;
  }
};

// A portal's print job that names a device and files outside the document's folders prints
// promptly without opening them, whether the page is drawn on the printer's renderer or
// rastered by the core.
TEST_F(RequestsPrintingRules, APortalsPrintedPicturesNeverOpenDevicesOrOtherFiles) {
  const std::wstring portal = PortalUrl("/doc/index.html");
  CCefView* view = OpenView(kEditorView, portal);
  ASSERT_NE(view, nullptr);
  // Copies character by character, which is enough for an address in plain ASCII.
  const std::string address(portal.begin(), portal.end());
  CDrawingCommandWriter commands;
  // The size matches the width and height sent with print_page below.
  commands.Page(100, 50);
  // The names cover an absolute device path, the same as a file address, an ordinary file outside
  // the document, and two relative names that climb out of the media and theme folders.
  for (const char* name : {"/dev/zero", "file:///dev/zero", "/etc/hostname",
                           "media/../../../../../dev/zero", "theme/../../../../dev/zero"})
    commands.Picture(name, 10, 10, 20, 20);
  // The image and theme bases point at the device folder as well, so that a name joined to either
  // of them is tried too.
  Send(view, "", "print_start",
       {PageArg::Text("/dev/"), PageArg::Int(1), PageArg::Text(address),
        PageArg::Text("/dev/"), PageArg::Int(0)});
  Send(view, "", "print_page",
       {PageArg::Text(NSBase64::Encode(reinterpret_cast<const uint8_t*>(commands.Data().data()),
                                       commands.Data().size(), NSBase64::B64_BASE64_FLAG_NOCRLF)),
        PageArg::Int(0), PageArg::Double(100), PageArg::Double(50)});
  TakeEvents();
  // Starts the job in the view; the PrintPage events below belong between this and PrintCleanup.
  view->Apply(new CKelMenuEvent(MenuEventType::Print));

  PictureRenderer native;
  kel_test::SheetContext onRenderer, rastered;
  // The second context is left without a renderer, which makes the core raster the page itself, so
  // the loop takes both ways of drawing.
  onRenderer.renderer = &native;
  for (kel_test::SheetContext* context : {&onRenderer, &rastered}) {
    auto* record = new CKelPrintPage();
    record->put_Context(context);
    record->put_Page(0);
    CKelMenuEvent* event = new CKelMenuEvent(MenuEventType::PrintPage);
    event->SetData(record);
    // Runs on a thread of its own, because reading an endless device would never return and the
    // test has to notice that.
    std::future<void> printed =
        std::async(std::launch::async, [view, event] { view->Apply(event); });
    if (printed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "printing a page that names a device does not end";
      // A plain return would hang: the destructor of a future from std::async waits for its thread
      // to finish.
      std::_Exit(1);  // the print thread still reads: nothing else can be trusted
    }
  }
  // Names relative to the portal's address are fetched from the portal (bounded); nothing
  // else reaches the renderer.
  for (const std::wstring& picture : native.pictures)
    EXPECT_EQ(picture.substr(picture.rfind(L'/') + 1, 2), L"DW") << std::string(picture.begin(), picture.end());
  // The page is still drawn without the refused pictures, and the core hands it over as a single
  // raster.
  EXPECT_EQ(rastered.rasters.size(), 1u);
  // Ends the job before the fixture closes the view.
  view->Apply(new CKelMenuEvent(MenuEventType::PrintCleanup));
  TakeEvents();
}
