// Frame pacing: draws at the wanted rate, on a fixed schedule of timers.
//
// A rate of 0 cancels the pending timer and starts no other, so a stopped scene costs nothing at
// all. Other rates draw every 1/rate seconds, keeping to the schedule while a frame comes close
// to it and starting a new one after a stall. The page draws from timers, not from animation
// frames: WebKitGTK's web process grows by about 11 MiB an hour for as long as a page asks for
// animation frames, even with nothing drawn in them, and not at all for a page that draws from
// timers; and without acceleration its animation frames come from a timer as well.

const MAX_RATE = 240;
const MAX_STEP = 0.1; // seconds: longer gaps (a stall, a hidden page) do not jump the animation

export class FramePacer {
  #draw;
  #rate = 0;
  #interval = 0;
  #due = 0;
  #last = -1;
  #timer = 0;
  #frames = 0;

  // draw(dt) renders one frame; dt is the animation time since the previous frame, in seconds.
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
    if (this.#rate === 0) {
      if (this.#timer) clearTimeout(this.#timer);
      this.#timer = 0;
      this.#last = -1;
      return;
    }
    this.#interval = 1000 / this.#rate;
    this.#due = 0;
    if (!this.#timer) this.#timer = setTimeout(this.tick, 0);
  }

  // Draws one frame now, without advancing the animation; for changes while stopped.
  drawNow() {
    this.#frames++;
    this.#draw(0);
  }

  tick() {
    const now = performance.now();
    this.#due = this.#due && now - this.#due < this.#interval ? this.#due + this.#interval : now + this.#interval;
    this.#timer = setTimeout(this.tick, Math.max(0, this.#due - now));
    const dt = this.#last < 0 ? 0 : Math.min((now - this.#last) / 1000, MAX_STEP);
    this.#last = now;
    this.#frames++;
    this.#draw(dt);
  }
}
