// The larger view of a photo page: its inline style and script, their policy, and the other
// parts a photo page adds to the cells and the head.
#include "core/photo_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "core/html_encoding.h"
#include "core/path_text.h"

namespace raravoz {

namespace {

// The view. It reads the links and names only from the page's own attributes (HREF, ALT) and
// the captions' text, and builds its elements with the DOM, never from markup. Without it
// (or before it runs) every link opens its file.
constexpr std::string_view kScript = R"js(
(function () {
'use strict';
var table = document.querySelector('table');
if (!table || typeof document.createElement('dialog').showModal !== 'function') return;
var links = null, view = null, picture, caption, at = -1, opener = null, x0 = null, y0 = 0;
var swiped = 0;
function pictures() {
  if (!links) links = Array.prototype.filter.call(table.querySelectorAll('a[href]'),
    function (a) { return a.querySelector('img') !== null; });
  return links;
}
function nameOf(a) { return a.querySelector('img').getAttribute('alt') || ''; }
function partOf(a, kind) {
  var part = a.parentNode.querySelector('span.' + kind);
  return part ? part.textContent : '';
}
function hashOf(a) { return new URL('#' + a.getAttribute('href'), location.href).hash; }
function find(hash) {
  if (hash.length < 2) return -1;
  var list = pictures();
  for (var i = 0; i < list.length; ++i) if (hashOf(list[i]) === hash) return i;
  return -1;
}
function button(kind, label, text, act) {
  var b = document.createElement('button');
  b.type = 'button';
  b.className = kind;
  b.title = label;
  b.setAttribute('aria-label', label);
  b.textContent = text;
  b.addEventListener('click', function (e) { e.stopPropagation(); act(); });
  return b;
}
function build() {
  view = document.createElement('dialog');
  view.id = 'raravoz-view';
  var figure = document.createElement('figure');
  picture = document.createElement('img');
  caption = document.createElement('figcaption');
  figure.appendChild(picture);
  figure.appendChild(caption);
  view.appendChild(figure);
  var close = button('close', 'Close', '\u00d7', function () { hide(false); });
  close.autofocus = true;
  view.appendChild(close);
  view.appendChild(button('previous', 'Previous picture', '\u2039',
    function () { show(at - 1, false); }));
  view.appendChild(button('next', 'Next picture', '\u203a', function () { show(at + 1, false); }));
  view.addEventListener('click', function (e) {
    if (Date.now() - swiped < 500) return;  // the end of a swipe, not a click beside
    if (e.target !== picture && e.target.tagName !== 'BUTTON') hide(false);
  });
  view.addEventListener('cancel', function (e) { e.preventDefault(); hide(false); });
  view.addEventListener('keydown', function (e) {
    var moves = {ArrowLeft: at - 1, ArrowRight: at + 1, Home: 0, End: pictures().length - 1};
    if (e.key === 'Escape') hide(false);
    else if (e.altKey || e.ctrlKey || e.metaKey || !moves.hasOwnProperty(e.key)) return;
    else show(moves[e.key], false);
    e.preventDefault();
  });
  view.addEventListener('touchstart', function (e) {
    if (e.touches.length !== 1) { x0 = null; return; }
    x0 = e.touches[0].clientX;
    y0 = e.touches[0].clientY;
  }, {passive: true});
  view.addEventListener('touchend', function (e) {
    if (x0 === null) return;
    var dx = e.changedTouches[0].clientX - x0, dy = e.changedTouches[0].clientY - y0;
    x0 = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > 2 * Math.abs(dy)) {
      swiped = Date.now();
      show(at + (dx < 0 ? 1 : -1), false);
    }
  });
  document.body.appendChild(view);
}
function line(text) {
  if (!text) return;
  var div = document.createElement('div');
  div.textContent = text;
  caption.appendChild(div);
}
function preload(i) {
  var list = pictures();
  if (i >= 0 && i < list.length) new Image().src = list[i].href;
}
function show(i, push) {
  var list = pictures();
  if (list.length === 0) return;
  i = Math.max(0, Math.min(list.length - 1, i));
  if (!view) build();
  if (i === at && view.open) return;
  at = i;
  var a = list[i], name = nameOf(a);
  picture.removeAttribute('src');
  picture.alt = name;
  picture.src = a.href;
  view.setAttribute('aria-label', name);
  while (caption.firstChild) caption.removeChild(caption.firstChild);
  line(name);
  line(partOf(a, 'date'));
  line(partOf(a, 'text'));
  preload(i + 1);
  preload(i - 1);
  var hash = hashOf(a);
  if (push) history.pushState({raravozView: true}, '', hash);
  else if (location.hash !== hash) history.replaceState(history.state, '', hash);
  if (!view.open) view.showModal();
}
function hide(fromHistory) {
  if (!view || !view.open) return;
  view.close();
  picture.removeAttribute('src');
  var back = opener || pictures()[at];
  at = -1;
  if (!fromHistory) {
    if (history.state && history.state.raravozView) history.back();
    else history.replaceState(null, '', location.href.split('#')[0]);
  }
  if (back) back.focus();
}
table.addEventListener('click', function (e) {
  if (e.button !== 0 || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  var a = e.target.closest('a');
  if (!a || !table.contains(a)) return;
  var i = pictures().indexOf(a);
  if (i < 0) return;
  e.preventDefault();
  opener = a;
  show(i, true);
});
window.addEventListener('popstate', function () {
  var i = find(location.hash);
  if (i < 0) hide(true);
  else show(i, false);
});
var first = find(location.hash);
if (first >= 0) {
  var hash = location.hash;
  history.replaceState(null, '', location.href.split('#')[0]);
  opener = pictures()[first];
  history.pushState({raravozView: true}, '', hash);
  show(first, false);
}
})();
)js";

// The view over the page, and the cells reflowed on narrow screens so that a phone never
// scrolls sideways; a wide screen shows the table as without the view.
constexpr std::string_view kStyle = R"css(
#raravoz-view{position:fixed;inset:0;width:auto;height:auto;max-width:none;max-height:none;
margin:0;padding:0;border:0;background:#000;color:#fff;overflow:hidden;
touch-action:pan-y pinch-zoom}
#raravoz-view::backdrop{background:#000}
#raravoz-view figure{position:absolute;inset:0;margin:0;display:flex;flex-direction:column;
align-items:center;justify-content:center}
#raravoz-view img{display:block;max-width:100%;max-height:calc(100% - 5em);min-height:0;
object-fit:contain;image-orientation:from-image}
#raravoz-view figcaption{max-width:100%;box-sizing:border-box;padding:.4em 3.5em;
text-align:center;font:15px/1.3 sans-serif;overflow-wrap:anywhere}
#raravoz-view button{position:absolute;min-width:2.2em;font:bold 24px/1.4 sans-serif;
color:#fff;background:#222;border:1px solid #999;border-radius:6px;cursor:pointer}
#raravoz-view button:focus-visible{outline:3px solid #6af;outline-offset:2px}
#raravoz-view .close{top:8px;right:8px}
#raravoz-view .previous{left:8px;top:calc(50% - 1em)}
#raravoz-view .next{right:8px;top:calc(50% - 1em)}
@media (max-width:40em){
body{overflow-wrap:anywhere}
table{display:block;width:100%;box-sizing:border-box}
tbody{display:flex;flex-wrap:wrap;justify-content:center;align-items:flex-start}
tr{display:contents}
td{flex:0 1 auto;max-width:50%;box-sizing:border-box}
td img{max-width:100%;height:auto}
}
)css";

// SHA-256 (FIPS 180-4).
std::array<std::uint8_t, 32> Sha256(std::string_view bytes) {
    static constexpr std::uint32_t kRound[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string message(bytes);
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56) message += '\0';
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8) message += static_cast<char>(bits >> shift);
    const auto rotate = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (int k = 0; k < 4; ++k)
                w[i] = w[i] << 8 | static_cast<std::uint8_t>(message[block + 4 * i + k]);
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 =
                rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t v[8];
        std::copy(h, h + 8, v);
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotate(v[4], 6) ^ rotate(v[4], 11) ^ rotate(v[4], 25);
            const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
            const std::uint32_t s0 = rotate(v[0], 2) ^ rotate(v[0], 13) ^ rotate(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            std::copy_backward(v, v + 7, v + 8);
            v[4] += t1;
            v[0] = t1 + s0 + majority;
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// Text with LF line ends written with CRLF.
void AppendWithCrlf(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

}  // namespace

std::string_view ViewerScript() {
    return kScript;
}

std::string_view ViewerStyle() {
    return kStyle;
}

std::string Sha256Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::array<std::uint8_t, 32> digest = Sha256(bytes);
    std::string out;
    for (std::size_t i = 0; i < digest.size(); i += 3) {
        const std::uint32_t group =
            std::uint32_t{digest[i]} << 16 |
            (i + 1 < digest.size() ? std::uint32_t{digest[i + 1]} << 8 : 0) |
            (i + 2 < digest.size() ? digest[i + 2] : 0);
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        out += i + 1 < digest.size() ? kDigits[group >> 6 & 63] : '=';
        out += i + 2 < digest.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

const std::string& ViewerPolicy() {
    // Pictures from the page's own folder (any scheme it was opened by); nothing else at all.
    static const std::string policy =
        "default-src 'none'; img-src * file: data: blob:; style-src 'sha256-" +
        Sha256Base64(kStyle) + "'; script-src 'sha256-" + Sha256Base64(kScript) +
        "'; base-uri 'none'; form-action 'none'";
    return policy;
}

std::string_view PageOpening(const PageOptions& options) {
    return options.bViewer != 0 ? "<HTML LANG=\"en\">" : "<HTML>";
}

void AppendViewerHead(std::string& out, const PageOptions& options) {
    if (options.bViewer == 0) return;
    out += "\r\n<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"";
    out += ViewerPolicy();
    out += "\">\r\n<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">";
    out += "\r\n<STYLE>";
    AppendWithCrlf(out, kStyle);
    out += "</STYLE>";
}

void AppendViewerScript(std::string& out, const PageOptions& options) {
    if (options.bViewer == 0) return;
    out += "<SCRIPT>";
    AppendWithCrlf(out, kScript);
    out += "</SCRIPT>\r\n";
}

void AppendAlternativeText(std::string& out, std::string_view name) {
    out += " ALT=\"";
    AppendText(out, name);
    out += '"';
}

void AppendCaption(std::string& out, const PictureMetadata& metadata) {
    if (!metadata.taken.empty()) {
        out += "<BR><SPAN CLASS=\"date\">";
        AppendText(out, metadata.taken);
        out += "</SPAN>";
    }
    if (!metadata.description.empty()) {
        out += "<BR><SPAN CLASS=\"text\">";
        AppendText(out, metadata.description);
        out += "</SPAN>";
    }
}

std::vector<std::size_t> PictureOrderOf(const PageOptions& options,
                                        const std::vector<PictureDetails>& details) {
    if (options.order != PictureOrder::kDate) return {};
    std::vector<std::size_t> order(details.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto when = [&](std::size_t i) {
        const PictureDetails& d = details[i];
        return d.metadata.takenSeconds ? *d.metadata.takenSeconds : d.modified;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return when(a) < when(b); });
    return order;
}

bool ReadsPictureDetails(const PageOptions& options) {
    return options.bCaptions != 0 || options.order == PictureOrder::kDate;
}

PageOptions OptionsBelowTop(const PageOptions& options, std::string_view topFolderText,
                            std::string_view folderText) {
    if (options.sTitle.empty() || folderText.size() <= topFolderText.size()) return options;
    PageOptions below = options;
    std::string_view path = folderText.substr(topFolderText.size());
    path.remove_suffix(1);
    below.sTitle += '/';
    for (const char c : path) below.sTitle += IsFolderSeparator(c) ? '/' : c;
    return below;
}

}  // namespace raravoz
