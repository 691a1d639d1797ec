/*
 * Gives a script context the small browser environment that page scripts expect, and connects it
 * to the page. A script builds window, document, timers and XMLHttpRequest on top of three native
 * functions, through which logging, requests to the browser and loads leave the page. In the other
 * direction, C++ calls the __kelHost functions that the script leaves on the global object, to
 * advance the clock, fire events, add elements and deliver late answers. Time moves only when the
 * clock is advanced, so timers and loads answered at once wait for that.
 */
#include "page_host_p.h"
#include "resource_url_p.h"

#include <tessel/File.h>

#include <memory>

namespace cefimpl {
namespace {

// The page-side host, written in script over two natives: __kelHostLog(text) and
// __kelHostFetch(url, id), which answers [status, base64 of the bytes] at once, or
// nothing when the answer comes later through __kelHostDeliver(id, status, base64).
const char kHostScript[] = R"JS((function (g) {
  var log = g.__kelHostLog, fetch = g.__kelHostFetch, call = g.__kelHostCall;
  delete g.__kelHostLog; delete g.__kelHostFetch; delete g.__kelHostCall;
  g.window = g; g.self = g;
  function text(v) { return v === undefined || v === null ? '' : String(v); }
  // Dialogs never wait: the page goes on as if the user cancelled.
  g.alert = function (m) { call('alert', text(m), ''); };
  g.confirm = function (m) { call('confirm', text(m), ''); return false; };
  g.prompt = function (m, d) { call('prompt', text(m), text(d)); return null; };
  // New windows are the browser's to allow; none opens in this layer.
  g.open = function (u, target) { call('open', text(u), text(target)); return null; };
  var loc = {};
  Object.defineProperty(loc, 'href', {
    get: function () { return call('url', '', ''); },
    set: function (u) { call('navigate', text(u), ''); }
  });
  loc.assign = loc.replace = function (u) { call('navigate', text(u), ''); };
  loc.toString = function () { return loc.href; };
  g.location = loc;
  var now = 0, nextId = 1, timers = [];
  function addTimer(f, ms, args, repeat) {
    ms = Math.max(0, ms | 0);
    var t = { id: nextId++, due: now + ms, f: f, a: args, every: repeat ? Math.max(1, ms) : 0 };
    timers.push(t);
    return t.id;
  }
  g.setTimeout = function (f, ms) { return addTimer(f, ms, [].slice.call(arguments, 2), false); };
  g.setInterval = function (f, ms) { return addTimer(f, ms, [].slice.call(arguments, 2), true); };
  g.clearTimeout = g.clearInterval = function (id) {
    for (var i = 0; i < timers.length; ++i) if (timers[i].id === id) { timers.splice(i, 1); return; }
  };
  function report(e) { log('Uncaught ' + e); }
  g.__kelHostAdvance = function (ms) {
    var end = now + Math.max(0, ms | 0);
    for (;;) {
      var next = null;
      for (var i = 0; i < timers.length; ++i)
        if (timers[i].due <= end && (!next || timers[i].due < next.due)) next = timers[i];
      if (!next) break;
      now = next.due;
      if (next.every) next.due = now + next.every; else g.clearTimeout(next.id);
      try { if (typeof next.f === 'function') next.f.apply(g, next.a); } catch (e) { report(e); }
    }
    now = end;
  };
  function Target() { this.__listeners = {}; }
  Target.prototype.addEventListener = function (type, f) {
    (this.__listeners[type] = this.__listeners[type] || []).push(f);
  };
  Target.prototype.removeEventListener = function (type, f) {
    var l = this.__listeners[type] || [];
    for (var i = 0; i < l.length; ++i) if (l[i] === f) { l.splice(i, 1); return; }
  };
  Target.prototype.__fire = function (type) {
    var l = (this.__listeners[type] || []).slice();
    for (var i = 0; i < l.length; ++i) {
      try { l[i].call(this, { type: type, target: this }); } catch (e) { report(e); }
    }
  };
  var winListeners = new Target();
  g.addEventListener = function (t, f) { winListeners.addEventListener(t, f); };
  g.removeEventListener = function (t, f) { winListeners.removeEventListener(t, f); };
  function Element(tag) {
    Target.call(this);
    this.tagName = String(tag).toUpperCase(); this.children = []; this.parentNode = null;
    this.id = ''; this.value = ''; this.innerHTML = ''; this.style = {}; this.attributes = {};
  }
  Element.prototype = Object.create(Target.prototype);
  Element.prototype.appendChild = function (c) { c.parentNode = this; this.children.push(c); return c; };
  Element.prototype.setAttribute = function (k, v) { this.attributes[k] = String(v); if (k === 'id') this.id = String(v); };
  Element.prototype.getAttribute = function (k) { return k in this.attributes ? this.attributes[k] : null; };
  // A link followed by a click: in its own frame, or asking for a new window.
  Element.prototype.click = function () {
    this.__fire('click');
    var href = this.getAttribute('href');
    if (this.tagName !== 'A' || href === null) return;
    if (this.getAttribute('target') === '_blank') call('link_blank', href, '_blank');
    else call('navigate', href, '');
  };
  function walk(e, keep, out) {
    for (var i = 0; i < e.children.length; ++i) {
      if (keep(e.children[i])) out.push(e.children[i]);
      walk(e.children[i], keep, out);
    }
    return out;
  }
  var root = new Element('html'), head = new Element('head'), body = new Element('body');
  root.appendChild(head); root.appendChild(body);
  var doc = new Target();
  doc.documentElement = root; doc.head = head; doc.body = body;
  doc.createElement = function (tag) { return new Element(tag); };
  doc.getElementsByTagName = function (tag) {
    tag = String(tag).toUpperCase();
    return walk({ children: [root] }, function (e) { return tag === '*' || e.tagName === tag; }, []);
  };
  doc.getElementById = function (id) {
    var found = walk({ children: [root] }, function (e) { return e.id === id; }, []);
    return found.length ? found[0] : null;
  };
  g.document = doc;
  g.__kelHostFire = function (type) { doc.__fire(type); winListeners.__fire(type); };
  function line(args) { return [].slice.call(args).map(String).join(' '); }
  g.console = {
    log: function () { log(line(arguments)); }, info: function () { log(line(arguments)); },
    warn: function () { log(line(arguments)); }, error: function () { log(line(arguments)); }
  };
  g.XMLHttpRequest = function () {
    this.readyState = 0; this.status = 0; this.response = null; this.responseText = '';
    this.responseType = ''; this.onload = null; this.onerror = null; this.onreadystatechange = null;
  };
  g.XMLHttpRequest.prototype.open = function (method, url) { this.__url = String(url); this.readyState = 1; };
  g.XMLHttpRequest.prototype.setRequestHeader = function () {};
  var pending = {}, nextRequest = 1;
  // status 0: the load failed (onerror); any other status is an answer (onload).
  function finish(x, status, data) {
    x.readyState = 4; x.status = status;
    if (status !== 0) {
      var bytes = new Uint8Array(Duktape.dec('base64', data));
      if (x.responseType === 'arraybuffer') x.response = bytes.buffer;
      else { var s = ''; for (var i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
             try { s = decodeURIComponent(escape(s)); } catch (e) {}
             x.responseText = x.response = s; }
    }
    try { if (x.onreadystatechange) x.onreadystatechange({ target: x }); } catch (e) { report(e); }
    try {
      if (status === 0) { if (x.onerror) x.onerror({ target: x }); }
      else if (x.onload) x.onload({ target: x });
    } catch (e) { report(e); }
  }
  g.__kelHostDeliver = function (id, status, data) {
    var x = pending[id]; delete pending[id];
    if (x) finish(x, status, data);
  };
  g.XMLHttpRequest.prototype.send = function () {
    var x = this, id = nextRequest++;
    pending[id] = x;
    var now = fetch(x.__url, id);
    // An answer at hand still arrives through the event loop.
    if (now) g.setTimeout(function () { g.__kelHostDeliver(id, now[0], now[1]); }, 0);
  };
  g.__kelHostAddElement = function (tag, id, value) {
    var e = new Element(tag); e.id = id; e.value = value; e.attributes.id = id;
    body.appendChild(e);
  };
})(this);
)JS";

// The page of the context the natives are called in; null once the frame left it.
PageBrowser* CallingPage(CefRefPtr<PageFrame>* frame) {
  // The page is found anew at each native call, from the running context to its frame and on to
  // the browser. A detached frame has no browser, so the result is then null. The pointer holds no
  // reference and is used only during the call.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> f = context ? context->GetFrame() : nullptr;
  *frame = f ? dynamic_cast<PageFrame*>(f.get()) : nullptr;
  CefRefPtr<CefBrowser> browser = *frame ? (*frame)->GetBrowser() : nullptr;
  return browser ? dynamic_cast<PageBrowser*>(browser.get()) : nullptr;
}

// Response bodies may hold any bytes, so they cross into script as base64 text; finish() in the
// host script turns them back into a Uint8Array.
std::string Base64(const std::string& bytes) {
  return NSFile::CBase64Converter::Encode(std::vector<uint8_t>(bytes.begin(), bytes.end()), 2);
}

// Hands a late answer to the request in the frame's context, if that context still
// holds the page that asked.
void Deliver(CefRefPtr<PageFrame> frame, CefRefPtr<CefV8Context> asked, int id,
             const PageResource& resource) {
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  // Request ids start again at 1 in each new context. Without this test, a late answer to request
  // 1 of the old document would be handed to request 1 of the document that replaced it.
  if (!context || !context->IsSame(asked)) return;
  context->Enter();
  // Looked up by name at delivery time. Page scripts share this global object and may have
  // replaced the entry, hence the function test.
  CefRefPtr<CefV8Value> deliver = context->GetGlobal()->GetValue("__kelHostDeliver");
  if (deliver && deliver->IsFunction())
    deliver->ExecuteFunction(nullptr,
                             {CefV8Value::CreateInt(id), CefV8Value::CreateInt(resource.status),
                              CefV8Value::CreateString(Base64(resource.bytes))});
  context->Exit();
}

// Holds no state, so one instance serves all three natives of a context, told apart by name in
// Execute. Returning false tells the engine that the call was not handled.
class HostNatives : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    CefRefPtr<PageFrame> frame;
    PageBrowser* page = CallingPage(&frame);
    std::string first =
        arguments.empty() ? std::string() : arguments[0]->GetStringValue().ToString();
    if (!page) return false;
    if (name == CefString("__kelHostLog")) {
      page->Log(first);
      return true;
    }
    if (name == CefString("__kelHostCall") && arguments.size() >= 3) {
      const std::string kind = first;
      std::string text = arguments[1]->GetStringValue().ToString();
      const std::string extra = arguments[2]->GetStringValue().ToString();
      // Backs location.href. It is read from the frame at each call because SetURL can change the
      // address while the context stays.
      if (kind == "url") {
        retval = CefV8Value::CreateString(frame->GetURL());
        return true;
      }
      // These three kinds carry an address that may be relative to the frame's own. Dialog texts
      // go through unchanged.
      if (kind == "navigate" || kind == "open" || kind == "link_blank")
        text = ResolveUrl(frame->GetURL().ToString(), text);
      // Nothing is put in retval: the host script gives the page its fixed answers itself, false
      // for confirm and null for prompt and open.
      page->Link().PageCall(frame, kind, text, extra);
      return true;
    }
    if (name == CefString("__kelHostFetch") && arguments.size() >= 2) {
      retval = Fetch(page, frame, ResolveUrl(frame->GetURL().ToString(), first),
                     arguments[1]->GetIntValue());
      return true;
    }
    return false;
  }

 private:
  static CefRefPtr<CefV8Value> Fetch(PageBrowser* page, CefRefPtr<PageFrame> frame,
                                     const std::string& url, int id) {
    CefRefPtr<CefV8Context> asked = frame->GetV8Context();
    // The callback may run inside Link().Fetch or long after this function has returned, so what
    // it writes to is shared rather than on the stack. calling tells the two cases apart: while
    // true, the resource is parked in state for the return value; once false, it goes through
    // Deliver. The captured frame and context stay alive until the callback is gone.
    auto state = std::make_shared<std::pair<bool, PageResource>>(false, PageResource());
    auto calling = std::make_shared<bool>(true);
    page->Link().Fetch(frame, url, true, [state, calling, frame, asked, id](PageResource resource) {
      if (*calling) {
        state->first = true;
        state->second = std::move(resource);
      } else {
        Deliver(frame, asked, id, resource);
      }
    });
    *calling = false;
    // Undefined tells the script to leave the request in its pending table until __kelHostDeliver
    // is called with this id.
    if (!state->first) return CefV8Value::CreateUndefined();
    // A load that failed at once also returns an array, with status 0. An array is truthy in
    // script, so send() still sets its 0 ms timer and onerror runs from there, not from within
    // send().
    CefRefPtr<CefV8Value> now = CefV8Value::CreateArray(2);
    now->SetValue(0, CefV8Value::CreateInt(state->second.status));
    now->SetValue(1, CefV8Value::CreateString(Base64(state->second.bytes)));
    return now;
  }
};

// For the host's own code. An exception that escapes it is dropped here; errors thrown by page
// timers and listeners do not get this far, as the script catches them and logs them through
// report().
void RunInContext(CefRefPtr<CefV8Context> context, const std::string& code) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  context->Eval(code, "kel-host", 0, result, exception);
}

}  // namespace

// The natives must be on the global object before the script runs: it takes them into local
// variables and deletes the global names, so page scripts loaded later do not find them there. The
// script's own __kelHost functions stay global because C++ reaches them by name.
void InstallPageHost(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Handler> natives = new HostNatives();
  context->Enter();
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  for (const char* name : {"__kelHostLog", "__kelHostFetch", "__kelHostCall"})
    global->SetValue(name, CefV8Value::CreateFunction(name, natives), V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();
  RunInContext(context, kHostScript);
}

// The script jumps from one due timer to the next. With an interval of 10 set at time 0, advancing
// by 25 runs it at 10 and 20, then leaves the clock at 25 and the next run due at 30. Timers due
// at the same time run in the order they were added, and one added by a callback runs in the same
// advance if it falls due by the end. Advancing by 0 runs what is due now; a negative amount
// counts as 0.
void AdvancePageClock(CefRefPtr<CefV8Context> context, int milliseconds) {
  RunInContext(context, "__kelHostAdvance(" + std::to_string(milliseconds) + ");");
}

// The strings are passed as call arguments, not written into code, so quotes in them need no
// escaping. If an id is repeated, getElementById finds the first such element in document order.
void AddPageElement(CefRefPtr<CefV8Context> context, const std::string& tag, const std::string& id,
                    const std::string& value) {
  context->Enter();
  CefRefPtr<CefV8Value> add = context->GetGlobal()->GetValue("__kelHostAddElement");
  if (add && add->IsFunction())
    add->ExecuteFunction(nullptr, {CefV8Value::CreateString(tag), CefV8Value::CreateString(id),
                                   CefV8Value::CreateString(value)});
  context->Exit();
}

// The type is pasted between single quotes, so "copy" becomes __kelHostFire('copy'); and a type
// must not contain a quote itself. Document listeners run before window listeners, and each list
// is copied before firing, so a listener added meanwhile waits for the next event.
void FirePageEvent(CefRefPtr<CefV8Context> context, const std::string& type) {
  // type is one of ours, never page material.
  RunInContext(context, "__kelHostFire('" + type + "');");
}

}  // namespace cefimpl
