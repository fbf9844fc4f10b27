function check(condition, varargin)
% CHECK  Raises an error with the formatted message unless condition holds.
  if ~all(condition(:))
    error('check:failed', varargin{:});
  end
end
