/*
 * Builds an XMP packet as one string and puts it into an in-memory stream on a registered
 * dictionary. The constructor copies the producer and the date out of the Info dictionary, so both
 * must be set before it runs; later changes there do not reach the packet. ProducerName fills the
 * creator tool field, while the producer field comes from Info.
 */
#include "document/Metadata.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>
#include <tessel/SystemUtils.h>

#include "document/Document.h"
#include "document/Info.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {

std::string ProducerName() {
  const std::wstring value = NSSystemUtils::GetEnvVariable(L"APPLICATION_NAME");
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(value.empty() ? L"Vantor" : value) +
         "/7.2.2.36";
}

std::string CMetadata::BuildPacket(const std::string& producer, const std::string& creatorTool,
                                   const std::string& xmpDate, bool pdfa) {
  std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"3.1-701\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
  // Text from outside is escaped: a name must not be able to break the packet.
  packet += "<pdf:Producer>" + NSStringUtils::EncodeXmlStringA(producer) + "</pdf:Producer>\n";
  packet += "</rdf:Description>\n";
  packet += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  packet +=
      "<xmp:CreatorTool>" + NSStringUtils::EncodeXmlStringA(creatorTool) + "</xmp:CreatorTool>\n";
  // Both dates carry the same text. It goes in without escaping, so it must already be a formatted
  // date.
  packet += "<xmp:CreateDate>" + xmpDate + "</xmp:CreateDate>";
  packet += "<xmp:ModifyDate>" + xmpDate + "</xmp:ModifyDate>";
  packet += "</rdf:Description>\n";
  if (pdfa) {
    packet +=
        "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>\n"
        "</rdf:Description>";
  }
  // The "w" in the trailer marks the packet as one that may be edited in place.
  packet += "</rdf:RDF>\n</x:xmpmeta><?xpacket end=\"w\"?>";
  return packet;
}

CMetadata::CMetadata(CXref* xref, CInfoDict* info) {
  const CXrefRegistration registration(xref, this);
  // Without a registration the dictionary stays empty and gets no stream.
  if (!registration) return;
  Add("Type", "Metadata");
  Add("Subtype", "XML");
  SetStream(xref, new CMemoryStream());
  // Null when the key is absent or not a string; the packet then has an empty producer element.
  const char* producer = info ? info->GetInfo(InfoProducer) : nullptr;
  const std::string date = info ? CInfoDict::FormatXmpDate(info->GetDate()) : std::string();
  GetStream()->WriteStr(
      BuildPacket(producer ? producer : "", ProducerName(), date, WritesPDFA(xref)));
}

}  // namespace Scribo
