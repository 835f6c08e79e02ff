// Material kinds from names: the first keyword found decides.
import type { MaterialKind } from './model'

const KEYWORDS: [string[], MaterialKind][] = [
  [['wiorow', 'laminow', 'drewn', 'debow'], 'wood'],
  [['mdf', 'hdf', 'pilsni'], 'mdf'],
  [['sklejk', 'plywood'], 'ply'],
  [['szklo', 'szkl', 'lustr', 'glass'], 'glass'],
  [['kamien', 'granit', 'marmur', 'konglomerat', 'spiek'], 'stone'],
]

export function inferMaterialKind(...texts: (string | null | undefined)[]): MaterialKind {
  const text = texts
    .filter((t): t is string => typeof t === 'string' && t.length > 0)
    .join(' ')
    .toLowerCase()
    .replace(/ł/g, 'l')
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
  for (const [words, kind] of KEYWORDS) if (words.some((w) => text.includes(w))) return kind
  return 'custom'
}

/** Fill, dark, ink and texture of each kind in the drawing. */
export const MATERIAL_STYLE: Record<
  MaterialKind,
  { fill: string; dark: string; ink: string; texture: 'wood' | 'flat' | 'glass' | 'stone' }
> = {
  wood: { fill: '#c9a063', dark: '#8f6b36', ink: '#2a1e0c', texture: 'wood' },
  mdf: { fill: '#b8926a', dark: '#7d5c3c', ink: '#2a1e0c', texture: 'flat' },
  ply: { fill: '#d8b98a', dark: '#a0784a', ink: '#2a1e0c', texture: 'wood' },
  glass: { fill: '#8ec4d6', dark: '#4f8fa3', ink: '#0c2a33', texture: 'glass' },
  stone: { fill: '#9d9ba1', dark: '#5e5c63', ink: '#17161a', texture: 'stone' },
  custom: { fill: '#a8a08f', dark: '#6d6656', ink: '#1e1b14', texture: 'flat' },
}
