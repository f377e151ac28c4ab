// Frame pacing: draws at the wanted rate on top of the display's own animation frames.
//
// A rate of 0 cancels the pending animation frame and requests no other, so a stopped scene costs
// nothing at all. Other rates draw on the animation frames closest to a fixed schedule, which gives
// 30 on a 60 Hz display by drawing every second frame, and 60 on a 144 Hz one by drawing on about
// every second or third. The schedule allows a quarter of an interval of lateness in the display's
// own timing, so that a 60 Hz display whose frames arrive a little early does not drop to 30.

const MAX_RATE = 240;
const MAX_STEP = 0.1; // seconds: longer gaps (a stall, a hidden page) do not jump the animation

export class FramePacer {
  #draw;
  #rate = 0;
  #interval = 0;
  #due = 0;
  #last = -1;
  #handle = 0;
  #frames = 0;

  // draw(dt) renders one frame; dt is the animation time since the previous frame, in seconds.
  constructor(draw) {
    this.#draw = draw;
    this.tick = this.tick.bind(this);
  }

  get rate() { return this.#rate; }
  get frames() { return this.#frames; }
  get running() { return this.#handle !== 0; }

  setRate(fps) {
    const rate = Number(fps);
    this.#rate = Number.isFinite(rate) && rate > 0 ? Math.min(rate, MAX_RATE) : 0;
    if (this.#rate === 0) {
      if (this.#handle) cancelAnimationFrame(this.#handle);
      this.#handle = 0;
      this.#last = -1;
      return;
    }
    this.#interval = 1000 / this.#rate;
    this.#due = 0;
    if (!this.#handle) this.#handle = requestAnimationFrame(this.tick);
  }

  // Draws one frame now, without advancing the animation; for changes while stopped.
  drawNow() {
    this.#frames++;
    this.#draw(0);
  }

  tick(now) {
    this.#handle = requestAnimationFrame(this.tick);
    if (now < this.#due - this.#interval / 4) return;
    // Keep to the schedule while close to it; after a stall start a new one from now.
    this.#due = this.#due && now - this.#due < this.#interval ? this.#due + this.#interval : now + this.#interval;
    const dt = this.#last < 0 ? 0 : Math.min((now - this.#last) / 1000, MAX_STEP);
    this.#last = now;
    this.#frames++;
    this.#draw(dt);
  }
}
