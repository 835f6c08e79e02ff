// Tabs that show another module's records appear once that module's pages are part of the client.
const pages = import.meta.glob('../../*/pages/**/*.vue');

export function modulePresent(area: string): boolean {
  return Object.keys(pages).some((p) => p.startsWith(`../../${area}/`));
}
