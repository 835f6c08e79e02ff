/** The environment name of this build; anything unknown counts as production. */
export function environmentName(
  raw: string | undefined = import.meta.env.VITE_APP_ENV,
): 'development' | 'staging' | 'production' {
  return raw === 'development' || raw === 'staging' ? raw : 'production'
}

export function isMarketplaceEnabled(raw?: string): boolean {
  return environmentName(raw ?? import.meta.env.VITE_APP_ENV) !== 'production'
}
