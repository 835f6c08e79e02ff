import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const api = vi.hoisted(() => ({ comments: vi.fn(), addComment: vi.fn(), events: vi.fn() }))
vi.mock('../production.provider', () => ({ productionProvider: api }))

import OrderBoardActivity from './OrderBoardActivity.vue'

const comment = (id: number, body: string) => ({
  id,
  body,
  user: { name: 'Jan Kowalski' },
  stage_name: 'Cięcie',
  stage_color: '#3b7ddd',
  created_at: '2026-03-10T10:00:00Z',
})

describe('OrderBoardActivity', () => {
  it('loads logs lazily and afresh after a comment posted while they were hidden', async () => {
    api.comments.mockResolvedValue([comment(1, 'Płyta przycięta')])
    api.events.mockResolvedValue([])
    api.addComment.mockResolvedValue([comment(1, 'Płyta przycięta'), comment(2, 'Gotowe do montażu')])
    const w = mount(OrderBoardActivity, { props: { orderId: 5, canEdit: true } })
    await flushPromises()
    expect(api.events).not.toHaveBeenCalled()
    expect(w.findAll('[data-test="comment"]')).toHaveLength(1)

    await w.get('[data-test="activity-logs"]').trigger('click')
    await flushPromises()
    expect(api.events).toHaveBeenCalledTimes(1)
    await w.get('[data-test="activity-comments"]').trigger('click')
    await w.get('[data-test="activity-logs"]').trigger('click')
    await flushPromises()
    expect(api.events).toHaveBeenCalledTimes(1) // still fresh: not asked again

    await w.get('[data-test="activity-comments"]').trigger('click')
    // A blank comment sends nothing; the posted one is trimmed and the answer replaces the list.
    await w.get('[data-test="comment-text"]').setValue('   ')
    await w.get('form').trigger('submit')
    expect(api.addComment).not.toHaveBeenCalled()
    await w.get('[data-test="comment-text"]').setValue('  Gotowe do montażu ')
    await w.get('form').trigger('submit')
    await flushPromises()
    expect(api.addComment).toHaveBeenCalledWith(5, 'Gotowe do montażu')
    expect(w.findAll('[data-test="comment"]')).toHaveLength(2)

    await w.get('[data-test="activity-logs"]').trigger('click')
    await flushPromises()
    expect(api.events).toHaveBeenCalledTimes(2)
  })
})
