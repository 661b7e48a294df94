// Whatnot profile detector. Run again and again in a loading profile page; answers null while the
// page is not ready, otherwise one JSON text with the page's evidence. Reads the DOM only.
(function () {
  'use strict';
  try {
    // Only a web page is read: never an engine error page or an internal document.
    if (!/^https?:$/.test(location.protocol) || !document.body) return null;

    var text = function (el) { return ((el && (el.innerText || el.textContent)) || '').replace(/\s+/g, ' ').trim(); };
    var meta = function (name) {
      var el = document.querySelector('meta[property="' + name + '"], meta[name="' + name + '"]');
      return el ? (el.getAttribute('content') || '') : '';
    };
    var handleIn = function (href) {
      try {
        var m = new URL(href, location.href).pathname.match(/^\/user\/([^\/?#]+)\/?$/);
        return m ? decodeURIComponent(m[1]) : '';
      } catch (e) { return ''; }
    };

    var bodyText = text(document.body).slice(0, 20000);
    var challenge = !!document.querySelector(
      '#challenge-form, #challenge-running, #cf-challenge-running, .cf-turnstile, .g-recaptcha, .h-captcha,' +
      ' iframe[src*="challenges.cloudflare.com"], iframe[src*="captcha"]') ||
      /verify (that )?you are (a )?human|checking your browser|are you a robot/i.test(document.title + ' ' + bodyText.slice(0, 3000));

    var notFound = /(user|profile|page|account) (was )?not found|doesn.t exist|couldn.t find (that|this) (user|profile|page)/i
      .test(document.title + ' ' + bodyText.slice(0, 3000));

    var canonical = document.querySelector('link[rel="canonical"]');
    var shown = document.querySelector('[data-testid="profile-username"], [data-testid="username"]');
    var profileHandle = (shown && text(shown).replace(/^@/, '')) ||
      handleIn(canonical ? canonical.getAttribute('href') : '') || handleIn(meta('og:url'));
    var header = document.querySelector('[data-testid="profile-header"], main h1, h1');
    var profileLoaded = !notFound && !challenge && profileHandle !== '' && !!header;

    var shows = [];
    var seen = {};
    Array.prototype.forEach.call(document.querySelectorAll('a[href*="/live/"]'), function (a) {
      var url = a.href;
      if (!url || seen[url]) return;
      seen[url] = true;
      // The card's own badge element; else the innermost element that reads as a live badge
      // (a wrapper's text runs on into the title).
      var readsAsBadge = function (el) { var t = text(el); return /^live\b/i.test(t) && t.length <= 40; };
      var own = a.querySelector('[data-testid="show-badge"]');
      var badgeEl = own && readsAsBadge(own) ? own : null;
      if (!own) {
        var all = a.querySelectorAll('*');
        for (var i = 0; i < all.length && !badgeEl; i++) {
          if (!/^live\b/i.test(text(all[i]))) continue;
          var inner = Array.prototype.some.call(all[i].children, function (c) { return /^live\b/i.test(text(c)); });
          if (!inner && readsAsBadge(all[i])) badgeEl = all[i];
        }
      }
      var badge = badgeEl ? text(badgeEl) : '';
      var titleEl = a.querySelector('[data-testid="show-title"], h2, h3, h4');
      var img = a.querySelector('img[alt]');
      var title = titleEl ? text(titleEl) : (img ? img.getAttribute('alt') : '');
      var show = { url: url, badge: badge };
      if (title) show.title = title;
      shows.push(show);
    });

    var liveBadge = false;
    var badgeScope = document.querySelector('[data-testid="profile-header"]') || (header && header.parentElement) || document.body;
    Array.prototype.forEach.call(badgeScope.querySelectorAll('[data-testid="live-badge"], span, div'), function (el) {
      if (liveBadge || el.closest('a[href*="/live/"]')) return;
      if (el.getAttribute('data-testid') === 'live-badge' || /^live$/i.test(text(el))) liveBadge = true;
    });

    var avatar = document.querySelector('[data-testid="profile-avatar"] img, img[data-testid="profile-avatar"]');
    var avatarURL = (avatar && avatar.src) || meta('og:image');

    var evidence = {
      profileHandle: profileHandle,
      profileLoaded: profileLoaded,
      notFound: notFound,
      liveBadge: liveBadge,
      liveShows: shows,
      challenge: challenge
    };
    if (avatarURL) evidence.avatarURL = avatarURL;
    return JSON.stringify(evidence);
  } catch (e) {
    return null;
  }
})();
