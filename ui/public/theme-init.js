// Runs as a plain script in the page's head, before the style sheet and the application script,
// so the stored appearance is on the document root before the first paint. It repeats the rules of
// src/theme/appearance.ts because it must run before any module loads. It never throws.
(function () {
  var root = document.documentElement;
  try {
    var stored = null;
    try {
      stored = window.localStorage.getItem('fenk.theme');
    } catch {
      stored = null;
    }
    var preference = stored === 'light' || stored === 'dark' ? stored : 'system';
    var dark = preference === 'dark';
    if (preference === 'system') {
      try {
        dark = !!(window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches);
      } catch {
        dark = false;
      }
    }
    var resolved = dark ? 'dark' : 'light';
    root.setAttribute('data-theme', resolved);
    if (dark) root.classList.add('dark');
    else root.classList.remove('dark');
    root.style.colorScheme = resolved;
  } catch {
    // The page loads in the style sheets' default appearance.
  }
  try {
    var host = window.__FENK_HOST__;
    var label = host && host.label;
    if (typeof label === 'string' && label) root.setAttribute('data-window', label);
    // The style sheets pick the fonts of the system the host runs on.
    var platform = host && host.platform;
    if (typeof platform === 'string' && platform) root.setAttribute('data-platform', platform);
  } catch {
    // Not hosted: no window or system mark.
  }
})();
