// Frame pacing: draws at the wanted rate, on a fixed schedule of timers.
//
// A rate of 0 cancels the pending timer and starts no other, so a stopped scene costs nothing at
// all. Other rates draw on a schedule of one frame every 1/rate seconds, keeping to it while a
// frame comes close and starting a new one after a stall. A frame may say that nothing will
// change for a while (the clouds step only a few times a second while the camera rests); the
// pacer then sleeps until the first frame of the schedule at or after that moment, and `wake`
// brings the next frame of the schedule back when something changes before it.
//
// The page draws from timers, not from animation frames: WebKitGTK's web process grows by about
// 11 MiB an hour for as long as a page asks for animation frames, even with nothing drawn in
// them, and not at all for a page that draws from timers; and without acceleration its animation
// frames come from a timer as well.

const MAX_RATE = 240;
const MAX_STEP = 100; // ms: longer gaps than planned (a stall, a hidden page) do not jump the animation
const MAX_REST = 1000; // ms: the longest sleep, for a frame that answers that nothing ever changes

export class FramePacer {
  #draw;
  #rate = 0;
  #interval = 0;
  #slot = -1; // when the last frame was due on the schedule, or -1 for a new schedule
  #due = 0; // when the pending timer is due
  #last = -1;
  #timer = 0;
  #frames = 0;

  // draw(dt) renders one frame; dt is the animation time since the previous frame, in seconds.
  // It may answer for how many seconds from now nothing will change; anything else means the
  // next frame.
  constructor(draw) {
    this.#draw = draw;
    this.tick = this.tick.bind(this);
  }

  get rate() { return this.#rate; }
  get frames() { return this.#frames; }
  get running() { return this.#timer !== 0; }

  setRate(fps) {
    const rate = Number(fps);
    this.#rate = Number.isFinite(rate) && rate > 0 ? Math.min(rate, MAX_RATE) : 0;
    if (this.#timer) clearTimeout(this.#timer);
    this.#timer = 0;
    if (this.#rate === 0) {
      this.#last = -1;
      return;
    }
    this.#interval = 1000 / this.#rate;
    this.#slot = -1;
    this.#schedule(performance.now());
  }

  // Ends a rest: the next frame comes at the next frame of the schedule.
  wake() {
    if (!this.#timer || this.#slot < 0) return;
    const now = performance.now();
    const next = this.#slot + this.#interval * Math.max(1, Math.ceil((now - this.#slot) / this.#interval));
    if (next < this.#due) {
      clearTimeout(this.#timer);
      this.#schedule(next);
    }
  }

  // Draws one frame now, without advancing the animation; for changes while stopped.
  drawNow() {
    this.#frames++;
    this.#draw(0);
  }

  tick() {
    const fired = this.#timer;
    // A timer may fire a little early (Chromium's count whole milliseconds): the frame is the one
    // it was set for, and the animation is drawn for that moment, so that what the frame before
    // asked to wait for has come.
    const now = Math.max(performance.now(), this.#due);
    const planned = this.#last < 0 ? 0 : this.#due - this.#last;
    // On schedule while this frame comes less than a frame late; a new schedule after a stall.
    this.#slot = this.#slot >= 0 && now - this.#due < this.#interval ? this.#due : now;
    const dt = this.#last < 0 ? 0 : Math.min(now - this.#last, Math.max(MAX_STEP, planned + this.#interval)) / 1000;
    this.#last = now;
    this.#frames++;
    let rest = 0;
    try {
      rest = Math.min(Number(this.#draw(dt)) * 1000, MAX_REST);
    } finally {
      // Unless the frame itself changed the rate; a frame that failed is followed by the next.
      if (this.#timer === fired) {
        const frames = rest > 0 ? Math.max(1, Math.ceil((now + rest - this.#slot) / this.#interval - 1e-6)) : 1;
        this.#schedule(this.#slot + frames * this.#interval);
      }
    }
  }

  #schedule(due) {
    this.#due = due;
    this.#timer = setTimeout(this.tick, Math.max(0, due - performance.now()));
  }
}
