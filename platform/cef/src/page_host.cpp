#include "page_host_p.h"

#include <tessel/File.h>

namespace cefimpl {
namespace {

// The page-side host, written in script over two natives: __kelHostLog(text) and
// __kelHostFetch(url) (base64 of the bytes, or null).
const char kHostScript[] = R"JS((function (g) {
  var log = g.__kelHostLog, fetch = g.__kelHostFetch;
  delete g.__kelHostLog; delete g.__kelHostFetch;
  g.window = g; g.self = g;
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
  g.XMLHttpRequest.prototype.send = function () {
    var x = this, data = fetch(x.__url);
    g.setTimeout(function () {
      x.readyState = 4;
      if (data === null) { x.status = 404; if (x.onerror) x.onerror({ target: x }); }
      else {
        x.status = 200;
        var bytes = new Uint8Array(Duktape.dec('base64', data));
        if (x.responseType === 'arraybuffer') x.response = bytes.buffer;
        else { var s = ''; for (var i = 0; i < bytes.length; ++i) s += String.fromCharCode(bytes[i]);
               x.responseText = x.response = decodeURIComponent(escape(s)); }
      }
      if (x.onreadystatechange) x.onreadystatechange({ target: x });
      if (x.status === 200 && x.onload) x.onload({ target: x });
    }, 0);
  };
})(this);
)JS";

class HostNatives : public CefV8Handler {
 public:
  explicit HostNatives(CefPage* page) : page_(page) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    std::string first =
        arguments.empty() ? std::string() : arguments[0]->GetStringValue().ToString();
    if (name == CefString("__kelHostLog")) {
      page_->Log(first);
      return true;
    }
    if (name == CefString("__kelHostFetch")) {
      std::string bytes;
      if (!page_->Load(first, &bytes)) {
        retval = CefV8Value::CreateNull();
        return true;
      }
      std::string base64 =
          NSFile::CBase64Converter::Encode(std::vector<uint8_t>(bytes.begin(), bytes.end()), 2);
      retval = CefV8Value::CreateString(base64);
      return true;
    }
    return false;
  }

 private:
  CefPage* page_;  // owns the frames whose contexts hold this handler
};

void RunInContext(CefRefPtr<CefV8Context> context, const std::string& code) {
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  context->Eval(code, "kel-host", 0, result, exception);
}

}  // namespace

void InstallPageHost(CefPage* page, CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Handler> natives = new HostNatives(page);
  context->Enter();
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  for (const char* name : {"__kelHostLog", "__kelHostFetch"})
    global->SetValue(name, CefV8Value::CreateFunction(name, natives), V8_PROPERTY_ATTRIBUTE_NONE);
  context->Exit();
  RunInContext(context, kHostScript);
}

void AdvancePageClock(CefRefPtr<CefV8Context> context, int milliseconds) {
  RunInContext(context, "__kelHostAdvance(" + std::to_string(milliseconds) + ");");
}

void FirePageEvent(CefRefPtr<CefV8Context> context, const std::string& type) {
  // type is one of ours, never page material.
  RunInContext(context, "__kelHostFire('" + type + "');");
}

}  // namespace cefimpl
