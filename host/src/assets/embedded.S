/* The packed web client, linked in as data. */
    .section .rodata.kelvane_assets, "a"
    .balign 16
    .global kelvane_assets_start
    .global kelvane_assets_end
kelvane_assets_start:
    .incbin KELVANE_ASSET_BLOB
kelvane_assets_end:
    .byte 0
    .section .note.GNU-stack, "", @progbits
