// Test inputs shared by the XML tests: documents every XML reader of tessel must refuse.
#pragma once

// Inputs every XML reader of tessel must refuse without expanding or fetching anything.
inline const char* const kRefusedDocuments[] = {
    // billion laughs
    "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
    "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">]>"
    "<lolz>&lol4;</lolz>",
    // external entity
    "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><r>&xxe;</r>",
    // external DTD, harmless content
    "<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r/>",
    "<!DOCTYPE r><r/>",
    "<r>&undefined;</r>",
    "<r><a></r>",
    "<r/><s/>",
    "plain text",
    "",
};
