// The script the application injects at the start of every page (app/wallpaper_view.cpp), so that
// a page opened here is asked for rates exactly as inside the application.
export const RATE_SCRIPT = "(() => {\n  let wanted = 30, applied;\n  function apply() {\n    if (typeof window.nimbrelRate !== 'function') return false;\n    if (wanted !== applied) { window.nimbrelRate(wanted); applied = wanted; }\n    return true;\n  }\n  window.__wallpaperSetRate = rate => { wanted = rate; apply(); };\n  const startup = setInterval(() => { if (apply()) clearInterval(startup); }, 100);\n})();";
