interface NamedPerson {
  first_name?: string | null
  last_name?: string | null
}

export function displayName(person: NamedPerson | null | undefined): string {
  const first = (person?.first_name ?? '').trim()
  const last = (person?.last_name ?? '').trim()
  const joined = [first, last].filter(Boolean).join(' ')
  return joined || 'Unknown User'
}

export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean)
  if (words.length === 0) return 'Un'
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase()
  return (words[0][0] + words[1][0]).toUpperCase()
}
