// Machines, rental offers, reservations, internal usages and sales against the real server.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { call, signIn as harnessSignIn, startServer } from './server_harness.mjs'

let server
let owner
let worker
let secondCompanyId

const as = (who, method, path, body, company) =>
  call(server, method, path, { token: who.token, companyId: company ?? who.companyId, body })
const E = 'companies/renting/equipment'
const R = 'companies/renting/reservations'

// A machine with an offer; prices as decimal strings.
async function machine({ quantity = 1, perHour = '8.50', perDay = null, deposit = null, manual = false, name } = {}) {
  const added = await as(owner, 'POST', `${E}/add`, {
    name: name ?? `Maszyna ${Math.random()}`,
    quantity_available: quantity,
  })
  assert.equal(added.status, 201, JSON.stringify(added.body))
  const id = added.body.id
  const offer = await as(owner, 'PUT', `${E}/${id}/update`, {
    is_available_for_rent: true,
    price_per_hour: perHour,
    price_per_day: perDay,
    deposit_amount: deposit,
    price_currency: 'PLN',
    requires_manual_confirmation: manual,
    min_rental_hours: null,
    max_rental_days: null,
  })
  assert.equal(offer.status, 204, JSON.stringify(offer.body))
  return id
}

const inDays = (d, hour = 8) => {
  const t = new Date()
  t.setUTCDate(t.getUTCDate() + d)
  t.setUTCHours(hour, 0, 0, 0)
  return t.toISOString()
}

const book = (equipment_id, rental_start, rental_end, extra = {}) =>
  as(owner, 'POST', R, { equipment_id, customer_name: 'Jan Kowalski', rental_start, rental_end, quantity: 1, ...extra })

before(async () => {
  server = await startServer()
  owner = await harnessSignIn(server, 'owner@demo.kelvane.test')
  worker = await harnessSignIn(server, 'worker@demo.kelvane.test')
  const companies = await call(server, 'GET', 'companies', { token: owner.token })
  const list = Array.isArray(companies.body) ? companies.body : (companies.body?.results ?? companies.body?.data ?? [])
  secondCompanyId = list.find((c) => c.name === 'Second Workshop')?.id
})

after(async () => {
  await server?.stop()
})

test('offer form: validation codes, schedule kept with closed days', async () => {
  const id = (await as(owner, 'POST', `${E}/add`, { name: 'Zagęszczarka', quantity_available: 1 })).body.id
  const cases = [
    [{ is_available_for_rent: true, price_per_hour: 0 }, 'price_per_hour', 'price-per-hour-must-be-greater-than-zero'],
    [
      { is_available_for_rent: true, price_per_hour: null },
      'price_per_hour',
      'price-per-hour-is-required-for-rental-offer',
    ],
    [{ price_per_hour: -1 }, 'price_per_hour', 'price-per-hour-must-be-non-negative'],
    [{ price_per_hour: 'abc' }, 'price_per_hour', 'price-per-hour-must-be-a-number'],
    [{ price_per_day: '100000000' }, 'price_per_day', 'price-per-day-exceeds-maximum-value'],
    [{ price_currency: 'ZŁOTY' }, 'price_currency', 'price-currency-must-be-3-characters'],
    [{ min_rental_hours: 0 }, 'min_rental_hours', 'min-rental-hours-must-be-at-least-one'],
    [{ max_rental_days: 1.5 }, 'max_rental_days', 'max-rental-days-must-be-an-integer'],
    [
      { requires_manual_confirmation: 'yes' },
      'requires_manual_confirmation',
      'requires-manual-confirmation-must-be-boolean',
    ],
    [{ status: 'sold' }, 'status', 'invalid-status-value'],
    [{ quantity_available: -1 }, 'quantity_available', 'quantity-available-must-be-non-negative'],
    [{ name: 'x'.repeat(256) }, 'name', 'name-exceeds-maximum-length'],
    [{ images: ['https://evil.example/x.png'] }, 'images', 'images-are-invalid'],
  ]
  for (const [body, field, code] of cases) {
    const r = await as(owner, 'PUT', `${E}/${id}/update`, body)
    assert.equal(r.status, 422, JSON.stringify(body))
    assert.deepEqual(r.body.errors[field], [code], JSON.stringify(body))
  }
  const slotCases = [
    [[], 'slots', 'slots-are-required'],
    [
      [{ day_of_week: 1, start_time: '8:00', end_time: '18:00' }],
      'slots.0.start_time',
      'slot-start-time-has-invalid-format',
    ],
    [
      [{ day_of_week: 1, start_time: '18:00', end_time: '08:00' }],
      'slots.0.end_time',
      'slot-end-time-must-be-after-start-time',
    ],
    [[{ start_time: '08:00', end_time: '10:00' }], 'slots.0.day_of_week', 'slot-day-is-required'],
  ]
  for (const [slots, field, code] of slotCases) {
    const r = await as(owner, 'POST', `${E}/${id}/availability-slots/bulk`, { slots })
    assert.equal(r.status, 422)
    assert.deepEqual(r.body.errors[field], [code])
  }
  const saved = await as(owner, 'POST', `${E}/${id}/availability-slots/bulk`, {
    slots: [2, 3, 4, 5].map((d) => ({ day_of_week: d, start_time: '08:00:00', end_time: '16:30' })),
  })
  assert.equal(saved.status, 204)
  const slots = (await as(owner, 'GET', `${E}/${id}/availability-slots`)).body.slots
  assert.equal(slots.length, 7)
  assert.deepEqual(
    slots.find((s) => s.day_of_week === 1),
    { day_of_week: 1, start_time: '08:00', end_time: '18:00', is_active: false },
  )
  assert.deepEqual(
    slots.find((s) => s.day_of_week === 2),
    { day_of_week: 2, start_time: '08:00', end_time: '16:30', is_active: true },
  )

  // A daily price and deposit of 0 are stored as none.
  await as(owner, 'PUT', `${E}/${id}/update`, {
    is_available_for_rent: true,
    price_per_hour: '12.5',
    price_per_day: 0,
    deposit_amount: '0',
  })
  const m = (await as(owner, 'GET', `${E}/${id}`)).body
  assert.equal(m.price_per_hour, '12.50')
  assert.equal(m.price_per_day, null)
  assert.equal(m.deposit_amount, null)
  assert.equal(m.is_available_for_rent, true)
  // Other companies and the read-only worker see nothing of it.
  assert.equal((await as(owner, 'GET', `${E}/${id}`, undefined, secondCompanyId)).status, 404)
  assert.equal((await as(worker, 'PUT', `${E}/${id}/update`, { name: 'x' })).status, 403)
})

test('billing: hours, whole days on the wall clock, daylight-saving nights, quantity and deposit', async () => {
  const daily = await machine({ quantity: 5, perHour: '8.50', perDay: '60.00', deposit: '300' })
  const hourly = await machine({ quantity: 5, perHour: '8.50' })
  const cases = [
    // [machine, start, end, quantity, final, days, hours]
    [daily, '2027-06-01T08:00:00+02:00', '2027-06-01T13:00:00+02:00', 1, '42.50', 1, 5],
    [daily, '2027-06-01T08:00:00+02:00', '2027-06-01T20:00:00+02:00', 1, '60.00', 1, 12],
    [daily, '2027-06-01T20:00:00+02:00', '2027-06-02T20:00:00+02:00', 1, '60.00', 1, 24],
    [daily, '2027-06-01T08:00:00+02:00', '2027-06-03T09:00:00+02:00', 2, '257.00', 3, 49],
    [hourly, '2027-06-01T08:00:00+02:00', '2027-06-01T10:15:00+02:00', 1, '25.50', 1, 3],
    // Autumn change: the night is 25 hours long, still one day of 08:00 to 08:00.
    [daily, '2027-10-30T08:00:00+02:00', '2027-10-31T08:00:00+01:00', 1, '60.00', 1, 25],
    [hourly, '2027-10-30T08:00:00+02:00', '2027-10-31T08:00:00+01:00', 1, '212.50', 1, 25],
    // Spring change: 23 hours.
    [daily, '2027-03-27T08:00:00+01:00', '2027-03-28T08:00:00+02:00', 1, '60.00', 1, 23],
    [hourly, '2027-03-27T08:00:00+01:00', '2027-03-28T08:00:00+02:00', 1, '195.50', 1, 23],
    // A time without a zone is the workshop's local time.
    [hourly, '2027-10-30T22:00:00', '2027-10-31T04:00:00', 1, '59.50', 1, 7],
  ]
  for (const [id, start, end, quantity, final, days, hours] of cases) {
    const r = await book(id, start, end, { quantity })
    assert.equal(r.status, 201, JSON.stringify(r.body))
    assert.equal(r.body.final_price, final, `${start} – ${end}`)
    assert.equal(r.body.billing.days, days, `${start} – ${end}`)
    assert.equal(r.body.billing.hours, hours, `${start} – ${end}`)
    assert.equal(r.body.billing.quantity, quantity)
    assert.equal(r.body.billing.deposit_amount, id === daily ? '300.00' : '0.00')
    assert.equal(r.body.status, 'confirmed')
  }
  // Extension bills the whole period again.
  const r = await book(hourly, '2027-07-01T08:00:00+02:00', '2027-07-01T10:00:00+02:00')
  const ext = await as(owner, 'PATCH', `${R}/${r.body.id}/extend`, { rental_end: '2027-07-01T12:00:00+02:00' })
  assert.equal(ext.status, 200)
  assert.equal(ext.body.final_price, '34.00')
})

test('reservation form codes', async () => {
  const id = await machine({ manual: true })
  const cases = [
    [{ equipment_id: undefined }, 'equipment_id', 'equipment-id-is-required'],
    [{ equipment_id: 'abc' }, 'equipment_id', 'equipment-id-must-be-an-integer'],
    [{ equipment_id: 999999 }, 'equipment_id', 'equipment-not-found'],
    [{ customer_id: 999999 }, 'customer_id', 'customer-not-found'],
    [{ rental_start: '' }, 'rental_start', 'rental-start-is-required'],
    [{ rental_start: '2027-02-30T10:00:00Z' }, 'rental_start', 'rental-start-must-be-a-valid-date'],
    [
      { rental_start: new Date(Date.now() - 10 * 60_000).toISOString() },
      'rental_start',
      'rental-start-must-be-in-the-future',
    ],
    [{ rental_end: inDays(3, 7) }, 'rental_end', 'rental-end-must-be-after-rental-start'],
    [{ quantity: 0 }, 'quantity', 'quantity-must-be-at-least-one'],
    [{ quantity: 1.5 }, 'quantity', 'quantity-must-be-an-integer'],
    [{ customer_name: 'x'.repeat(300) }, 'customer_name', 'customer-name-exceeds-maximum-length'],
    [{ customer_email: 'nie-email' }, 'customer_email', 'customer-email-must-be-valid'],
  ]
  for (const [patch, field, code] of cases) {
    const r = await as(owner, 'POST', R, {
      equipment_id: id,
      customer_name: 'Jan',
      rental_start: inDays(3, 8),
      rental_end: inDays(3, 12),
      quantity: 1,
      ...patch,
    })
    assert.equal(r.status, 422, JSON.stringify(patch))
    assert.ok(r.body.errors[field]?.includes(code), `${JSON.stringify(patch)} → ${JSON.stringify(r.body)}`)
  }
  // A start half a minute ago passes (the client allows a minute); manual offers start pending.
  const recent = await book(id, new Date(Date.now() - 30_000).toISOString(), inDays(1, 12))
  assert.equal(recent.status, 201)
  assert.equal(recent.body.status, 'pending')
  // Another company's customer is not found.
  const foreign = await as(owner, 'GET', 'companies/customers?limit=1', undefined, secondCompanyId)
  const r = await book(id, inDays(5), inDays(5, 12), { customer_id: foreign.body.results[0].id })
  assert.deepEqual(r.body.errors.customer_id, ['customer-not-found'])
})

test('status machine: every action from every status', async () => {
  const id = await machine({ quantity: 50, manual: true })
  // Walks a fresh reservation to `status` through allowed steps.
  const paths = {
    pending: [],
    confirmed: [['status', 'confirmed']],
    in_progress: [
      ['status', 'confirmed'],
      ['status', 'in_progress'],
    ],
    completed: [
      ['status', 'confirmed'],
      ['status', 'in_progress'],
      ['status', 'completed'],
    ],
    no_show: [
      ['status', 'confirmed'],
      ['status', 'no_show'],
    ],
    rejected: [['status', 'rejected']],
    cancelled: [['cancel']],
  }
  let day = 10
  async function at(status) {
    day += 1
    const r = await book(id, inDays(day), inDays(day, 12))
    for (const [kind, next] of paths[status]) {
      const s = await as(owner, 'PATCH', `${R}/${r.body.id}/${kind}`, kind === 'status' ? { status: next } : {})
      assert.equal(s.status, 200, `${status}: ${JSON.stringify(s.body)}`)
    }
    return r.body.id
  }
  const actions = {
    confirm: ['status', { status: 'confirmed' }],
    reject: ['status', { status: 'rejected' }],
    hand_over: ['status', { status: 'in_progress' }],
    no_show: ['status', { status: 'no_show' }],
    complete: ['status', { status: 'completed' }],
    cancel: ['cancel', {}],
    revert: ['revert', {}],
    extend: ['extend', null],
  }
  // status → action → status afterwards (null: refused with status-transition-not-allowed)
  const table = {
    pending: {
      confirm: 'confirmed',
      reject: 'rejected',
      cancel: 'cancelled',
      hand_over: null,
      complete: null,
      no_show: null,
      revert: null,
      extend: null,
    },
    confirmed: {
      hand_over: 'in_progress',
      no_show: 'no_show',
      cancel: 'cancelled',
      revert: 'pending',
      extend: 'confirmed',
      confirm: null,
      complete: null,
      reject: null,
    },
    in_progress: {
      complete: 'completed',
      revert: 'confirmed',
      extend: 'in_progress',
      cancel: null,
      no_show: null,
      confirm: null,
      reject: null,
    },
    completed: { revert: 'in_progress', cancel: null, extend: null, hand_over: null, confirm: null },
    no_show: { revert: 'confirmed', cancel: null, extend: null, hand_over: null },
    rejected: { revert: null, cancel: null, confirm: null, extend: null },
    cancelled: { revert: null, confirm: null, cancel: null, extend: null },
  }
  for (const [from, row] of Object.entries(table)) {
    for (const [action, expected] of Object.entries(row)) {
      const rid = await at(from)
      const [path, body] = actions[action]
      const r = await as(owner, 'PATCH', `${R}/${rid}/${path}`, body ?? { rental_end: inDays(day, 14) })
      if (expected === null) {
        assert.equal(r.status, 422, `${from} ${action}`)
        assert.equal(r.body.message, 'status-transition-not-allowed', `${from} ${action}`)
      } else {
        assert.equal(r.status, 200, `${from} ${action}: ${JSON.stringify(r.body)}`)
        assert.equal(r.body.status, expected, `${from} ${action}`)
        assert.equal(r.body.status_history[0].new_status, expected)
      }
    }
  }
})

test('no double booking: concurrent overlapping requests, back-to-back allowed, extension and revert re-checked', async () => {
  const id = await machine({ quantity: 1 })
  const attempts = await Promise.all(
    Array.from({ length: 8 }, (_, i) => book(id, inDays(20, 8 + (i % 3)), inDays(20, 14 + (i % 2)))),
  )
  const accepted = attempts.filter((r) => r.status === 201)
  assert.equal(accepted.length, 1, JSON.stringify(attempts.map((r) => r.status)))
  for (const r of attempts.filter((r) => r.status !== 201)) {
    assert.equal(r.status, 422)
    assert.equal(r.body.message, 'equipment-not-available')
  }
  const first = accepted[0].body
  // Back to back: the next booking may start the moment the first ends.
  const next = await book(id, first.rental_end, inDays(21, 8))
  assert.equal(next.status, 201)
  // Extending into it is refused; a no-show whose slot was taken cannot come back.
  const ext = await as(owner, 'PATCH', `${R}/${first.id}/extend`, { rental_end: inDays(21, 12) })
  assert.equal(ext.body.message, 'equipment-not-available')
  const later = await book(id, inDays(30), inDays(30, 12))
  await as(owner, 'PATCH', `${R}/${later.body.id}/status`, { status: 'no_show' })
  assert.equal((await book(id, inDays(30, 9), inDays(30, 10))).status, 201)
  const back = await as(owner, 'PATCH', `${R}/${later.body.id}/revert`, {})
  assert.equal(back.body.message, 'equipment-not-available')
  // Moving in the calendar uses the same checks.
  const moved = await as(owner, 'PATCH', `${R}/${next.body.id}/reschedule`, {
    rental_start: inDays(20, 9),
    rental_end: inDays(20, 20),
  })
  assert.equal(moved.body.message, 'equipment-not-available')
  const free = await as(owner, 'PATCH', `${R}/${next.body.id}/reschedule`, {
    rental_start: inDays(40, 9),
    rental_end: inDays(41, 9),
  })
  assert.equal(free.status, 200)
})

test('availability: peak load rather than the sum, internal usages checked and refused when full', async () => {
  const id = await machine({ quantity: 2 })
  const day = new Date(inDays(25))
  const date = `${day.getUTCFullYear()}-${String(day.getUTCMonth() + 1).padStart(2, '0')}-${String(day.getUTCDate()).padStart(2, '0')}`
  // Two bookings one after the other inside the window hold one unit at a time.
  await book(id, `${date}T08:00:00`, `${date}T10:00:00`)
  await book(id, `${date}T12:00:00`, `${date}T14:00:00`)
  const check = await as(owner, 'POST', `${E}/${id}/internal-usages/check-conflicts`, {
    usage_date: date,
    start_time: '07:00',
    end_time: '15:00',
    quantity: 1,
  })
  assert.equal(check.status, 200)
  assert.equal(check.body.available_quantity, 1)
  assert.equal(check.body.is_available, true)
  assert.equal(check.body.has_conflicts, true)
  assert.equal(check.body.conflicting_reservations.length, 2)
  const usage = await as(owner, 'POST', `${E}/${id}/internal-usages`, {
    title: 'Produkcja hal B',
    usage_date: date,
    start_time: '09:00',
    end_time: '13:00',
    quantity: 1,
  })
  assert.equal(usage.status, 201)
  assert.equal(usage.body.status, 'scheduled')
  // Both units are now held from 09:00 to 10:00: a second usage and a booking are refused.
  const full = await as(owner, 'POST', `${E}/${id}/internal-usages`, {
    title: 'Drugi zespół',
    usage_date: date,
    start_time: '09:30',
    end_time: '10:30',
    quantity: 1,
  })
  assert.equal(full.body.message, 'insufficient-availability')
  assert.equal((await book(id, `${date}T09:00:00`, `${date}T09:45:00`)).body.message, 'equipment-not-available')
  const bad = await as(owner, 'POST', `${E}/${id}/internal-usages`, {
    title: '',
    usage_date: date,
    start_time: '10:00',
    end_time: '09:00',
  })
  assert.deepEqual(bad.body.errors.title, ['title-is-required'])
  assert.deepEqual(bad.body.errors.end_time, ['end-time-must-be-after-start-time'])

  const cal = await as(owner, 'GET', `${R}/calendar?start_date=${date}&end_date=${date}`)
  const mine = cal.body.events.filter((e) => e.equipment_id === id)
  assert.deepEqual(mine.map((e) => e.type).sort(), ['internal_usage', 'reservation', 'reservation'])
  assert.ok(mine.every((e) => /^#[0-9A-F]{6}$/i.test(e.color)))
  const usages = await as(
    owner,
    'GET',
    `companies/renting/internal-usages/calendar?start_date=${date}&end_date=${date}&equipment_id=${id}`,
  )
  assert.equal(usages.body.events.length, 1)
  // 09:00 on the workshop's clock, stored and answered in UTC.
  const offset =
    new Date(`${date}T12:00:00Z`).getUTCMonth() >= 3 && new Date(`${date}T12:00:00Z`).getUTCMonth() <= 8 ? 2 : 1
  assert.equal(usages.body.events[0].start, `${date}T${String(9 - offset).padStart(2, '0')}:00:00Z`)
})

test('sale lifecycle: listing stops bookings, withdrawal restores the status, sale cancels open bookings', async () => {
  const id = await machine({ quantity: 1 })
  const open = await book(id, inDays(50), inDays(50, 12))
  const running = await book(id, inDays(52), inDays(52, 12))
  await as(owner, 'PUT', `${E}/${id}/update`, { status: 'maintenance' })
  assert.equal((await as(owner, 'POST', `${E}/${id}/sale`, { sale_price: '15000', sale_currency: 'PLN' })).status, 201)
  assert.equal(
    (await as(owner, 'POST', `${E}/${id}/sale`, { sale_price: '1' })).body.message,
    'equipment-already-listed',
  )
  assert.equal((await as(owner, 'GET', `${E}/${id}`)).body.status, 'for_sale')
  assert.equal((await book(id, inDays(60), inDays(60, 12))).body.message, 'equipment-not-available-for-rent')
  assert.equal((await as(owner, 'PATCH', `${E}/${id}/toggle-rental`)).body.message, 'equipment-is-for-sale')
  assert.equal((await as(owner, 'DELETE', `${E}/${id}/delete`)).body.message, 'equipment-cannot-be-deleted')
  // Withdrawn: back to service, not to bookable.
  assert.equal((await as(owner, 'DELETE', `${E}/${id}/sale`)).status, 204)
  assert.equal((await as(owner, 'GET', `${E}/${id}`)).body.status, 'maintenance')
  await as(owner, 'PUT', `${E}/${id}/update`, { status: 'active' })
  assert.equal((await as(owner, 'POST', `${E}/${id}/sale/relist`)).status, 204)
  // A rental under way blocks the sale.
  await as(owner, 'PATCH', `${R}/${running.body.id}/status`, { status: 'in_progress' })
  assert.equal((await as(owner, 'PATCH', `${E}/${id}/sale/sold`, {})).body.message, 'equipment-has-rental-in-progress')
  await as(owner, 'PATCH', `${R}/${running.body.id}/status`, { status: 'completed' })
  const sold = await as(owner, 'PATCH', `${E}/${id}/sale/sold`, {
    sold_price: '14000.50',
    customer_name: 'Metalex',
    notes: 'Gotówka',
  })
  assert.equal(sold.status, 204)
  const listing = (await as(owner, 'GET', `${E}/${id}/sale`)).body
  assert.equal(listing.status, 'sold')
  assert.equal(listing.sold_price, '14000.50')
  assert.equal(listing.sold_to_customer.name, 'Metalex')
  assert.equal((await as(owner, 'GET', `${R}/${open.body.id}`)).body.status, 'cancelled')
  assert.equal((await as(owner, 'GET', `${R}/${running.body.id}`)).body.status, 'completed')
  assert.equal((await as(owner, 'PUT', `${E}/${id}/update`, { name: 'Nowa' })).body.message, 'equipment-is-sold')
  const history = (await as(owner, 'GET', `${E}/${id}/sale/history`)).body.results.map((h) => h.action)
  assert.deepEqual(history, ['sold', 'relisted', 'withdrawn', 'listed'])
  const m = (await as(owner, 'GET', `${E}/${id}`)).body
  assert.equal(m.stats.total_revenue, (await as(owner, 'GET', `${R}/${running.body.id}`)).body.final_price)
})

test('demo season and dashboard figures', async () => {
  const list = await as(owner, 'GET', `${E}/dashboard?hide_sold=1&limit=100`)
  assert.ok(list.body.total_results >= 6)
  const offers = await as(owner, 'GET', `${E}/my-machines?scope=company&rental_activity=active`)
  assert.ok(offers.body.results.every((m) => m.stats.active_rentals > 0))
  const rentals = await as(owner, 'GET', `${R}?status=completed&limit=5`)
  assert.ok(rentals.body.total_results > 5)
  const search = await as(owner, 'GET', `${R}?search=${encodeURIComponent('budomax')}`)
  assert.ok(search.body.results.every((r) => r.customer_name.startsWith('Budomax')))
  const dash = await as(owner, 'GET', 'companies/dashboard?modules=renting_overview')
  assert.equal(dash.status, 200)
  assert.ok(dash.body.modules.renting_overview.total_equipment >= 6)
})
