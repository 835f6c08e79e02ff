import { describe, expect, it, vi } from 'vitest'
import type { RouteLocationNormalized } from 'vue-router'
import { type GuardDeps, createGuard } from './guard'
import { isMarketplaceEnabled } from './environment'

function target(path: string, name: string, meta: Record<string, unknown> = {}, auth = true): RouteLocationNormalized {
  return {
    path,
    name,
    meta,
    matched: [{ meta: auth ? { middleware: 'auth' } : {} }, { meta }],
  } as unknown as RouteLocationNormalized
}

function deps(over: Partial<GuardDeps> & { rights?: Record<string, string[]> } = {}): GuardDeps {
  const rights = over.rights ?? {}
  let loaded = false
  return {
    beforeEach: vi.fn(),
    verifyAuth: vi.fn(() => Promise.resolve()),
    hasToken: () => true,
    mustChangePassword: () => false,
    userKnown: () => true,
    hasStoredCompanyId: () => true,
    initCompanies: vi.fn(() => Promise.resolve()),
    permissionsLoaded: () => loaded,
    initPermissions: vi.fn(async () => {
      loaded = true
    }),
    hasPermission: (m, a) => (rights[m] ?? []).includes(a),
    marketplaceEnabled: () => true,
    loadMarketplaceAccess: () => Promise.resolve({ can_browse: true, can_buy: true, can_sell: false }),
    isPlatformOperator: () => false,
    fallbackTarget: () => ({ name: 'dashboard' }),
    ...over,
  }
}

const orderCreate = target('/orders/create', 'order-create-page', {
  permission: { module: 'orders', action: 'create' },
})

describe('navigation guard', () => {
  it.each([
    ['public page without a token', target('/404', '404', {}, false), { hasToken: (): boolean => false }, true],
    ['no token', orderCreate, { hasToken: (): boolean => false }, { name: 'sign-in' }],
    [
      'forced password change',
      orderCreate,
      { mustChangePassword: (): boolean => true },
      { name: 'password-change-required' },
    ],
    [
      'forced change, already on its page',
      target('/change-password', 'password-change-required', {}),
      { mustChangePassword: (): boolean => true },
      true,
    ],
    ['permission missing', orderCreate, { rights: { orders: ['view'] } }, { name: 'dashboard' }],
    ['permission held', orderCreate, { rights: { orders: ['view', 'create'] } }, true],
    [
      'permissions fail to load: allowed, the server still refuses',
      orderCreate,
      { permissionsLoaded: (): boolean => false, initPermissions: (): Promise<void> => Promise.resolve() },
      true,
    ],
    [
      'marketplace in production',
      target('/marketplace/cart', 'marketplace-cart-page', { marketplaceAccess: 'buyer' }),
      { marketplaceEnabled: (): boolean => false },
      { name: '404' },
    ],
    [
      'marketplace without buyer access',
      target('/marketplace/seller', 'marketplace-seller-dashboard-page', { marketplaceAccess: 'seller' }),
      { rights: { marketplace_seller: ['view'] } },
      { name: 'marketplace-access-page' },
    ],
    [
      'marketplace access but no right',
      target('/marketplace/cart', 'marketplace-cart-page', { marketplaceAccess: 'buyer' }),
      {},
      { name: 'marketplace-access-page' },
    ],
    [
      'marketplace buyer with right',
      target('/marketplace/cart', 'marketplace-cart-page', { marketplaceAccess: 'buyer' }),
      { rights: { marketplace: ['view'] } },
      true,
    ],
    [
      'not a platform operator',
      target('/marketplace/operator', 'x', { platformOperator: true }),
      {},
      { name: 'dashboard' },
    ],
    [
      'platform operator',
      target('/marketplace/operator', 'x', { platformOperator: true }),
      { isPlatformOperator: (): boolean => true },
      true,
    ],
  ] as const)('%s', async (_label, to, over, expected) => {
    const guard = createGuard(deps(over as Partial<GuardDeps>))
    await expect(guard(to)).resolves.toEqual(expected)
  })

  it('waits for the session check when the operator flag is not known yet', async () => {
    let known: boolean | null = null
    const d = deps({
      isPlatformOperator: () => known,
      verifyAuth: () =>
        new Promise<void>((resolve) =>
          setTimeout(() => {
            known = true
            resolve()
          }, 5),
        ),
    })
    await expect(createGuard(d)(target('/marketplace/operator', 'x', { platformOperator: true }))).resolves.toBe(true)
  })

  it('after a restart holds a user who must change the password once the session check answers', async () => {
    let user: { must_change_password?: boolean } = {}
    const d = deps({
      userKnown: () => 'must_change_password' in user,
      mustChangePassword: () => user.must_change_password === true,
      verifyAuth: async () => {
        user = { must_change_password: true }
      },
    })
    await expect(createGuard(d)(target('/orders', 'orders-list-page'))).resolves.toEqual({
      name: 'password-change-required',
    })
  })

  it('loads the companies when no company is stored', async () => {
    const d = deps({ hasStoredCompanyId: () => false })
    await createGuard(d)(target('/companies', 'companies-page'))
    expect(d.initCompanies).toHaveBeenCalledOnce()
  })

  it('a page opens once the module texts are there; the sign-in screens never ask for them', async () => {
    let arrived = false
    const loadCatalogs = vi.fn(async () => {
      await new Promise((r) => setTimeout(r, 5))
      arrived = true
    })
    const d = deps({ loadCatalogs, rights: { orders: ['view', 'create'] } })
    await expect(createGuard(d)(orderCreate)).resolves.toBe(true)
    expect(arrived).toBe(true)

    loadCatalogs.mockClear()
    const signedOut = createGuard({ ...d, hasToken: () => false })
    for (const name of ['sign-in', 'sign-up', 'forgot-password', '404'])
      await expect(signedOut(target(`/${name}`, name, {}, false))).resolves.toBe(true)
    expect(loadCatalogs).not.toHaveBeenCalled()
    // A module's public page (no sign-in) still gets its texts.
    await signedOut(target('/order-tracking/x', 'order-tracking-page', {}, false))
    expect(loadCatalogs).toHaveBeenCalledOnce()
  })

  it.each([
    ['development', true],
    ['staging', true],
    ['production', false],
    ['prod', false],
  ])('marketplace in %s: %s', (env, on) => {
    expect(isMarketplaceEnabled(env)).toBe(on)
  })
})
