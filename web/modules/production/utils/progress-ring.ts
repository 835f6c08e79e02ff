// The production progress ring: one equal arc per stage from the top, filled for the stages done.

export interface RingArc {
  start: number // degrees, clockwise from the top
  end: number
  filled: boolean
}

/** Arcs of the ring; a 4° gap ends each arc when there are 2+ stages and arcs are wider than 8°. */
export function ringArcs(total: number, done: number): RingArc[] {
  if (total <= 0) return []
  const size = 360 / total
  const gap = total >= 2 && size > 8 ? 4 : 0
  return Array.from({ length: total }, (_, i) => ({
    start: i * size,
    end: (i + 1) * size - gap,
    filled: i < done,
  }))
}

/** SVG path of an arc on a circle of radius r centred at (c, c). */
export function arcPath(arc: RingArc, c: number, r: number): string {
  const point = (deg: number) => {
    const rad = ((deg - 90) * Math.PI) / 180
    return `${(c + r * Math.cos(rad)).toFixed(3)} ${(c + r * Math.sin(rad)).toFixed(3)}`
  }
  // A whole circle cannot be one arc command: draw it as two halves.
  if (arc.end - arc.start >= 359.999)
    return `M ${point(0)} A ${r} ${r} 0 1 1 ${point(180)} A ${r} ${r} 0 1 1 ${point(359.999)}`
  const large = arc.end - arc.start > 180 ? 1 : 0
  return `M ${point(arc.start)} A ${r} ${r} 0 ${large} 1 ${point(arc.end)}`
}
