// What every demultiplexer shares: the input checks and the result frame.
