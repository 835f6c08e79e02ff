// Whether an area's module is part of this client build: a card or link that shows another
// area's records (quotes, contracts, measurements, labels, inventory, cut plans) appears
// once that area brings its pages. One rule for every screen instead of ad-hoc checks.
const pages = import.meta.glob('../modules/*/pages/**/*.vue')

const present = new Set(Object.keys(pages).map((path) => path.split('/')[2]))

export function modulePresent(area: string): boolean {
  return present.has(area)
}
