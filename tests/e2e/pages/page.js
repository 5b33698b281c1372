// The end-to-end tests' own page: shows which window it runs in and every event it
// hears, so that a person looking at a test run sees the bridge at work.
(function () {
  const host = window.__FENK_HOST__;
  window.addEventListener('DOMContentLoaded', () => {
    document.getElementById('label').textContent = host ? host.label : 'not hosted';
    document.documentElement.dataset.window = host ? host.label : '';
  });
})();
