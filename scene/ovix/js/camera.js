// The camera: a pan along the dunes, an eye height, the horizon's place on screen and a focal
// length. Named views come from the settings; moving between two eases every parameter together,
// so that the near dunes slide past faster than the far ones.

const KEYS = ['x', 'height', 'horizon', 'focal'];

function ease(t) {
  return t < 0.5 ? 4 * t * t * t : 1 - (-2 * t + 2) ** 3 / 2;
}

export class Camera {
  #views;
  #seconds;
  #from = null;
  #to;
  #elapsed = 0;

  constructor(views, startName, seconds) {
    this.#views = views;
    this.#seconds = seconds;
    this.name = Object.hasOwn(views, startName) ? startName : 'shot';
    this.#to = { ...views[this.name] };
    this.now = { ...this.#to };
  }

  get names() { return Object.keys(this.#views); }
  get moving() { return this.#from !== null; }

  // Starts a move to the named view; jumps there at once when `animate` is false. An unknown name
  // leaves the camera where it is and answers false.
  go(name, animate) {
    if (typeof name !== 'string' || !Object.hasOwn(this.#views, name)) return false;
    this.name = name;
    this.#to = { ...this.#views[name] };
    if (animate && this.#seconds > 0) {
      this.#from = { ...this.now };
      this.#elapsed = 0;
    } else {
      this.#from = null;
      this.now = { ...this.#to };
    }
    return true;
  }

  // Advances a move by dt seconds; answers whether the camera changed.
  update(dt) {
    if (!this.#from) return false;
    this.#elapsed += dt;
    const t = Math.min(1, this.#elapsed / this.#seconds);
    const k = ease(t);
    for (const key of KEYS) this.now[key] = this.#from[key] + (this.#to[key] - this.#from[key]) * k;
    if (t >= 1) this.#from = null;
    return true;
  }
}
