// The scripts the port puts in the pages it shows, beside the core's own. Each runs at the start
// of a document, before the page's scripts, and nothing the page does may make one throw.
#pragma once

namespace vesko::platform::gtk {

// Tells the view what the page says of itself, through the script message handler of that name:
// each error on its console and each exception that nothing caught, as "KIND\nTEXT".
inline constexpr const char* kReportHandler = "veskoPageReport";
inline constexpr const char* kReportScript = R"js((() => {
  const handler = window.webkit.messageHandlers.veskoPageReport;
  const text = value => { try { return String(value && value.stack || value); } catch (e) { return '?'; } };
  const post = (kind, message) => { try { handler.postMessage(kind + '\n' + message.slice(0, 1000)); } catch (e) {} };
  addEventListener('error', event => {
    if (event instanceof ErrorEvent)
      post('exception', `${text(event.message)} (${text(event.filename)}:${event.lineno}:${event.colno})`);
  }, true);
  addEventListener('unhandledrejection', event => post('exception', 'unhandled rejection: ' + text(event.reason)));
  const error = console.error;
  console.error = function (...values) {
    post('console', values.map(text).join(' '));
    return error.apply(this, values);
  };
})();)js";

// Resolves once the page has drawn a frame: the second animation frame comes after the first
// one's painting. The body of an async function.
inline constexpr const char* kFrameDrawnScript
    = "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(0))));";

// WebKitGTK's media player plays no URL of a scheme of the application's own (its GStreamer
// source knows HTTP and blobs only), so a scene's <video> and <audio> would end in a media
// error. This fetches such a file through the scheme and hands it to the element as a blob:
// for src set as a property or an attribute, for <source> children, for new Audio(url), and for
// what the parser makes. The parser's own first try fails before the blob arrives; that error
// is none of the page's and does not reach it. SCHEME stands for the scheme's name.
inline constexpr const char* kMediaFromSchemeScript = R"js((() => {
  const prefix = 'SCHEME:';
  const media = HTMLMediaElement.prototype;
  const srcOf = Object.getOwnPropertyDescriptor(media, 'src');
  const setAttribute = Element.prototype.setAttribute;
  const getAttribute = Element.prototype.getAttribute;
  const blobs = new Map();
  const wanted = new WeakMap();
  const absolute = value => { try { return new URL(String(value), document.baseURI).href; } catch (e) { return ''; } };
  const ours = value => value !== null && value !== undefined && absolute(value).startsWith(prefix);
  const blobOf = url => {
    let blob = blobs.get(url);
    if (!blob) {
      blob = fetch(url).then(response => {
        if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
        return response.blob();
      }).then(data => URL.createObjectURL(data));
      blobs.set(url, blob);
    }
    return blob;
  };
  const play = (element, value) => {
    const url = absolute(value);
    wanted.set(element, url);
    blobOf(url).then(blob => { if (wanted.get(element) === url) srcOf.set.call(element, blob); },
      problem => console.error(String(problem)));
  };
  const adopt = element => {
    const own = getAttribute.call(element, 'src');
    if (own !== null) {
      if (ours(own)) play(element, own);
      return;
    }
    for (const child of element.children) {
      if (!(child instanceof HTMLSourceElement)) continue;
      const src = getAttribute.call(child, 'src');
      if (ours(src) && (!child.type || element.canPlayType(child.type))) return play(element, src);
    }
  };
  Object.defineProperty(media, 'src', {
    configurable: true,
    enumerable: true,
    get() { return wanted.get(this) ?? srcOf.get.call(this); },
    set(value) {
      if (ours(value)) return play(this, value);
      wanted.delete(this);
      srcOf.set.call(this, value);
    },
  });
  Element.prototype.setAttribute = function (name, value) {
    const src = String(name).toLowerCase() === 'src';
    if (src && this instanceof HTMLMediaElement) {
      this.src = value;
      return;
    }
    setAttribute.call(this, name, value);
    if (src && this instanceof HTMLSourceElement && this.parentElement instanceof HTMLMediaElement)
      adopt(this.parentElement);
  };
  const Audio = window.Audio;
  window.Audio = function (url) {
    const element = new Audio();
    if (url !== undefined) element.src = url;
    return element;
  };
  window.Audio.prototype = Audio.prototype;
  const scan = node => {
    if (node instanceof HTMLMediaElement) adopt(node);
    else if (node.querySelectorAll) for (const element of node.querySelectorAll('video, audio')) adopt(element);
  };
  new MutationObserver(records => {
    for (const record of records) for (const node of record.addedNodes) scan(node);
  }).observe(document, { childList: true, subtree: true });
  addEventListener('error', event => {
    const target = event.target;
    if ((target instanceof HTMLMediaElement || target instanceof HTMLSourceElement) && ours(getAttribute.call(target, 'src')))
      event.stopImmediatePropagation();
  }, true);
})();)js";

} // namespace vesko::platform::gtk
