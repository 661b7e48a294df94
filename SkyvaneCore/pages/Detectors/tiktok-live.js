// TikTok live-page detector. Run again and again in a loading live page; answers null while the
// page is not ready, otherwise one JSON text with the page's evidence. Reads the DOM only.
(function () {
  'use strict';
  try {
    // Only a web page is read: never an engine error page or an internal document.
    if (!/^https?:$/.test(location.protocol) || !document.body) return null;

    var text = function (el) { return ((el && (el.innerText || el.textContent)) || '').replace(/\s+/g, ' ').trim(); };
    var first = function (selectors) { return document.querySelector(selectors); };
    var handleIn = function (href) {
      try {
        var m = new URL(href, location.href).pathname.match(/^\/@([^\/?#]+)/);
        return m ? decodeURIComponent(m[1]) : '';
      } catch (e) { return ''; }
    };

    var bodyText = text(document.body).slice(0, 20000);
    var requestedHandle = handleIn(location.href);
    if (!requestedHandle) return null;

    var challenge = !!first('#captcha-verify-container, .captcha_verify_container, #captcha_container,' +
      ' iframe[src*="captcha"], .cf-turnstile') ||
      /verify to continue|drag the slider|complete the puzzle|verify you are human/i.test(bodyText.slice(0, 3000));

    var headerLink = first('[data-e2e="user-profile-uniqueid"], [data-e2e="live-host-uniqueid"], [data-e2e="user-title"]');
    var headerHandle = headerLink ? text(headerLink).replace(/^@/, '') : '';
    if (!headerHandle) {
      var link = first('[data-e2e="live-header"] a[href^="/@"], header a[href^="/@"]');
      headerHandle = link ? handleIn(link.getAttribute('href')) : '';
    }

    var titleEl = first('[data-e2e="live-title"], [data-e2e="live-room-title"]');
    var liveTitle = !!titleEl && text(titleEl) !== '';
    var roomLoaded = !!first('[data-e2e="live-room"] video, [data-e2e="live-player"] video, video');
    var viewers = first('[data-e2e="live-people-count"], [data-e2e="live-viewer-count"]');
    var viewersVisible = !!viewers && /\d/.test(text(viewers));
    var ended = /live (has )?ended|this live has ended/i.test(bodyText.slice(0, 5000));

    var nameEl = first('[data-e2e="user-profile-nickname"], [data-e2e="live-host-nickname"]');
    var avatar = first('[data-e2e="live-avatar"] img, [data-e2e="user-avatar"] img');

    var evidence = {
      requestedHandle: requestedHandle,
      headerHandle: headerHandle,
      liveTitle: liveTitle,
      roomLoaded: roomLoaded,
      viewersVisible: viewersVisible,
      ended: ended,
      challenge: challenge
    };
    if (nameEl && text(nameEl)) evidence.displayName = text(nameEl);
    if (avatar && avatar.src) evidence.avatarURL = avatar.src;
    return JSON.stringify(evidence);
  } catch (e) {
    return null;
  }
})();
