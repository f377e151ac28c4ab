// The panel for scene authors, shown only in a plain browser: the views, the three rates the
// application uses, and the frame rate actually drawn. It is never built inside the application.

export function showPreview(panel, { views, rates, pacer }) {
  const row = (label, items, act) => {
    const line = document.createElement('div');
    line.className = 'row';
    const title = document.createElement('span');
    title.textContent = label;
    line.append(title);
    for (const item of items) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = String(item);
      button.addEventListener('click', () => act(item));
      line.append(button);
    }
    panel.append(line);
  };
  row('view', views, (name) => window.nimbrelView(name));
  row('fps', rates, (rate) => window.nimbrelRate(rate));
  const readout = document.createElement('div');
  readout.className = 'readout';
  panel.append(readout);
  panel.hidden = false;

  // Counted from drawn frames, so a stopped scene keeps no timer running for the readout.
  let since = performance.now();
  let counted = pacer.frames;
  const show = (text) => { readout.textContent = text; };
  show('starting');
  return {
    frameDrawn(now) {
      if (now - since < 1000) return;
      show(`${Math.round(((pacer.frames - counted) * 1000) / (now - since))} fps drawn`);
      since = now;
      counted = pacer.frames;
    },
    rateChanged(rate) {
      since = performance.now();
      counted = pacer.frames;
      show(rate === 0 ? 'stopped' : `${rate} fps asked`);
    },
  };
}
